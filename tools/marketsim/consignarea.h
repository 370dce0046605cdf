#pragma once

#include <QList>
#include <QString>

class Marketplace;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QHttpServerResponse;
struct SimAccount;
struct SimOrder;

// A shipment the consign page accepted.
struct SimShipment
{
    QString orderNumber;
    QString company; // the own block's code, the other company's option value, empty without one
    QString waybill;

    friend bool operator==(const SimShipment &, const SimShipment &) = default;
};

// The seller's consign page "/user/consign.htm?trade_id=N" and the form it posts.
//
// For an order of the signed-in seller that waits for shipment the page offers the link
// "自己联系物流", which opens one block per common courier (waybill input "offlineMailNo" + code
// and a confirm button whose id is the code) and the link "其他物流公司", which opens the list
// "logis:LeSelector" of other couriers by option value, the input "logis:other" and its confirm
// button; the button "logis:noLogis" ships goods that need no logistics, and the generic confirm
// button ships whatever was filled in. Every confirm button asks `confirm(...)` before page
// scripts submit the form "orderForm"; a block's button does nothing until its link opened it.
//
// Any other order of the seller gets a page that names the order and its state; an order the
// seller does not have gets a page that says so; a request without a session gets the login page
// (by a redirect, or in the consign page's own place). An accepted shipment marks the order shipped
// and shows "恭喜您，操作成功"; a second shipment of the same order, or a form without a known
// company or waybill, is refused.
class ConsignArea
{
public:
    static constexpr auto consignPath = "/user/consign.htm";

    struct Courier
    {
        QString code; // own block code, or the option value of an other company
        QString name;
    };
    // The couriers with their own block, and the other couriers of the drop-down list.
    [[nodiscard]] static const QList<Courier> &ownBlockCouriers();
    [[nodiscard]] static const QList<Courier> &otherCouriers();

    explicit ConsignArea(Marketplace &marketplace);

    void install(QHttpServer &server);

    // Accepted shipments, oldest first; also in the marketplace's submissions as "shipment".
    [[nodiscard]] const QList<SimShipment> &shipments() const { return m_shipments; }

    // How a request answers once the session has ended.
    enum class SessionEndedAnswer {
        Redirect,      // a redirect to the login page
        LoginInPlace,  // the login page itself, at the consign page's address
        MessageInPlace // only the session message, at the consign page's address
    };
    // How the page of an order that no longer waits for shipment words it.
    enum class NotShippableWording {
        StateSentence, // "订单 N 当前状态: 卖家已发货，不能发货。"
        StateTable,    // a table of the order's number and "交易状态"
        NoState        // "订单 N 当前状态不能发货。": no state the program may believe
    };

    // Variants of the page as other marketplaces' pages differ, and slow answers.
    struct Settings
    {
        SessionEndedAnswer sessionEnded = SessionEndedAnswer::Redirect;
        NotShippableWording notShippable = NotShippableWording::StateSentence;
        // After serving this many consign pages every session ends once, so that the next page is
        // the login page; 0 never.
        int expireAfterPages = 0;
        // Leaves out the generic confirm button, or the own-block confirm buttons, so that a test
        // can take the driver's fallback paths.
        bool withoutGenericConfirm = false;
        bool withoutOwnBlockButtons = false;
        // Repeats what a page written by someone else repeats: the generic confirm button above
        // and below the form, the other companies' confirm button twice, and own-block confirm
        // buttons without an id. Each click of a confirm button posts the form.
        bool repeatedButtons = false;
        // Answers a post this much later: the post ships the order when it arrives, and the client
        // waits for the answer meanwhile (a page that never answers: Marketplace::addSlowPage).
        int postDelayMs = 0;
        // A post ships the order, then every session ends and the answer is the login page: the
        // client never sees the outcome.
        bool sessionsEndOnPost = false;
        // Checks each posted waybill as the marketplace does: one that is not 8 to 30 letters and
        // digits "不符合规则", one an accepted shipment of another order holds "已经被使用", and
        // one of `unknownWaybills` (no carrier knows it) "不存在". A refused post ships nothing.
        bool checkWaybills = false;
        QStringList unknownWaybills;
    };
    [[nodiscard]] Settings &settings() { return m_settings; }

private:
    [[nodiscard]] QHttpServerResponse showPage(const QHttpServerRequest &request);
    [[nodiscard]] QHttpServerResponse submit(const QHttpServerRequest &request);
    static void answerAfter(QHttpServerResponse &&response, QHttpServerResponder &&responder,
                            int delayMs);
    [[nodiscard]] SimOrder *shippableOrder(const SimAccount &account, const QString &orderNumber);
    [[nodiscard]] QString consignPage(const SimOrder &order) const;
    [[nodiscard]] QString notShippablePage(const SimAccount &account,
                                           const QString &orderNumber) const;
    [[nodiscard]] QHttpServerResponse sessionEndedAnswer();
    // The sentence refusing `waybill` for `orderNumber`, empty when it is taken.
    [[nodiscard]] QString waybillRefusal(const QString &orderNumber, const QString &waybill) const;

    Marketplace &m_marketplace;
    Settings m_settings;
    QList<SimShipment> m_shipments;
    int m_pagesServed = 0;
};
