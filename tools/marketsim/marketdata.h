#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A marketplace account the simulator accepts at its login page.
struct SimAccount
{
    enum class Kind { Buy, Sell };

    QString name; // what the login form's TPL_username carries
    QString password;
    QString nick; // the nickname the pages show; the name unless given
    Kind kind = Kind::Buy;
    bool verificationCode = false; // every login asks for a verification code
};

// One order as the marketplace holds it. A dropshipping pair is two orders: the consumer's order
// at the sell account (sold side) and the sell account owner's order at a supplier, placed with a
// buy account and shipped to the same consumer address (bought side).
struct SimOrder
{
    enum class Layout { Marketplace, Mall };

    QString bizOrderId;
    QString buyerNick;
    QString sellerNick;
    int status = 2; // trade status code: 1 shipped, 2 paid, 3 waiting, 4 closed, 5 completed
    Layout layout = Layout::Marketplace;
    bool onArchiveHost = false; // the list links its detail page on the archive host
    QDateTime dealTime;
    QDateTime consignTime; // null while not shipped
    QString itemTitle;
    QString realPrice; // as the detail page shows it, "12.50"
    QString postFee;   // "10.00", "12", "—" (missing)
    // As the detail page shows them; "—" stands for a missing value.
    QString logisticsType;
    QString logisticsCompany;
    QString logisticsId;
    QString address; // pieces separated by the full-width comma "，"
    bool virtualGoods = false;
    // The refund of each item that has one: "退款中", "退款成功" or "退款关闭". The lists show a
    // refund link per entry beside the state; the consign page of an order with an item in
    // "退款中" or "退款成功" says "买家已申请退款".
    QStringList refunds;

    [[nodiscard]] bool refundHoldsShipment() const;
};

// Accounts and orders of the simulated marketplace, from a JSON file or from a seeded generator.
class MarketData
{
public:
    QList<SimAccount> accounts;
    QList<SimOrder> orders;

    // The generator's data: buy accounts "buyer01", "buyer02" and "checkcode01" (the last always
    // asks for a verification code), the sell account "seller01", and dropshipping pairs in every
    // trade state with the page values later pages need (missing logistics values, virtual
    // goods, addresses of four, five and nine pieces, quotes in names and addresses, mall
    // orders, orders on the archive host). The same seed gives the same data.
    [[nodiscard]] static MarketData generated(quint32 seed = 1);

    [[nodiscard]] static std::optional<MarketData> fromJson(const QJsonObject &json,
                                                            QString *error = nullptr);
    [[nodiscard]] static std::optional<MarketData> load(const QString &path,
                                                        QString *error = nullptr);
    [[nodiscard]] QJsonObject toJson() const;

    [[nodiscard]] const SimAccount *account(const QString &name) const;
    [[nodiscard]] const SimOrder *order(const QString &bizOrderId) const;
    [[nodiscard]] SimOrder *order(const QString &bizOrderId);

    static constexpr auto dateTimeFormat = "yyyy-MM-dd HH:mm:ss";
};

// The page text and the list query token of a trade status code ("卖家已发货" / "SEND", ...);
// empty for an unknown code.
[[nodiscard]] QString SimStatusText(int status);
[[nodiscard]] QString SimStatusToken(int status);
