#include "marketdata.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Page text and list query token of the trade status codes 1 to 5.
const std::array<std::pair<QString, QString>, 5> statusNames{{
    {u"卖家已发货"_s, u"SEND"_s},
    {u"买家已付款"_s, u"PAID"_s},
    {u"等待买家付款"_s, u"NOT_PAID"_s},
    {u"交易关闭"_s, u"DROP"_s},
    {u"交易成功"_s, u"SUCCESS"_s},
}};

QString kindText(SimAccount::Kind kind)
{
    return kind == SimAccount::Kind::Sell ? u"sell"_s : u"buy"_s;
}

QString layoutText(SimOrder::Layout layout)
{
    return layout == SimOrder::Layout::Mall ? u"mall"_s : u"marketplace"_s;
}

QString dateTimeText(const QDateTime &value)
{
    return value.isValid() ? value.toString(QString::fromLatin1(MarketData::dateTimeFormat))
                           : QString();
}

QDateTime dateTimeValue(const QString &text)
{
    return QDateTime::fromString(text, QString::fromLatin1(MarketData::dateTimeFormat));
}

// ---- generator material ----

struct Consumer
{
    QString nick;
    QString address;
};

// Addresses of five pieces (name, mobile, telephone, street, postcode), four pieces (name,
// mobile, street, postcode) and nine pieces as the mall writes them, once with a second piece
// that is not a mobile number. Quotes appear in names and streets.
const std::array<Consumer, 8> consumers{{
    {u"顾客001"_s,
     u"张三，13800138001，0571-88880001，浙江省 杭州市 西湖区 文三路 100号，310000"_s},
    {u"O'Neil小店"_s, u"李四，13900139002，北京市 海淀区 O'Hara Road 1号，100080"_s},
    {u"小\"米\"粉"_s,
     u"王五，13700137003，0571-88880003，浙江省，杭州市，西湖区，古墩路 8号，\"阳光\"小区，310012"_s},
    {u"顾客004"_s, u"赵六，13600136004，0755-66660004，广东省 深圳市 南山区 科技园 2栋，518000"_s},
    {u"顾客005"_s,
     u"孙七，0571-88880005，，13500135005，0571-88880055，浙江省，宁波市，鄞州区，315100"_s},
    {u"顾客006"_s, u"周八，13400134006，上海市 浦东新区 世纪大道 88号，200120"_s},
    {u"顾客007"_s, u"吴九，13300133007，0571-88880007，江苏省 南京市 玄武区 中山路 3号，210000"_s},
    {u"顾客008"_s, u"郑十，13200132008，四川省 成都市 武侯区 人民南路 4段，610041"_s},
}};

// Couriers of the starter logistics table (own blocks and other companies) and one that is not
// in it, with their waybill prefixes.
const std::array<std::pair<QString, QString>, 9> couriers{{
    {u"圆通速递"_s, u"YT"_s},
    {u"中通快递"_s, u"ZT"_s},
    {u"申通快递"_s, u"ST"_s},
    {u"韵达快递"_s, u"YD"_s},
    {u"顺丰速运"_s, u"SF"_s},
    {u"EMS"_s, u"EA"_s},
    {u"百世汇通"_s, u"BS"_s},
    {u"天天快递"_s, u"TT"_s},
    {u"安能物流"_s, u"AN"_s},
}};

const std::array<QString, 4> suppliers{u"供货商A"_s, u"supplier-b"_s, u"天猫旗舰店C"_s,
                                       u"供货商D"_s};
const std::array<QString, 5> postFees{u"10.00"_s, u"12"_s, u"0.00"_s, u"100.00"_s, u"—"_s};
const QString missing = u"—"_s;

// The consumer's state (sold side) and the state of the order at the supplier (bought side) of
// each pair, cycling through every combination a working day meets.
struct PairState
{
    int sold;
    int bought;
};
const std::array<PairState, 10> pairStates{{
    {2, 1}, // paid by the consumer, shipped by the supplier: ready to ship
    {2, 1},
    {2, 2}, // paid, the supplier has not shipped yet
    {1, 1}, // shipped on both sides
    {5, 5}, // completed
    {3, 3}, // waiting for payment
    {4, 4}, // closed
    {2, 1},
    {5, 1},
    {2, 1},
}};

QString digits(QRandomGenerator &random, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text.append(QChar(u'0' + random.bounded(10)));
    return text;
}

} // namespace

QString SimStatusText(int status)
{
    return status >= 1 && status <= int(statusNames.size())
               ? statusNames.at(static_cast<size_t>(status - 1)).first
               : QString();
}

QString SimStatusToken(int status)
{
    return status >= 1 && status <= int(statusNames.size())
               ? statusNames.at(static_cast<size_t>(status - 1)).second
               : QString();
}

MarketData MarketData::generated(quint32 seed)
{
    MarketData data;
    data.accounts = {
        {u"buyer01"_s, u"buy-secret-01"_s, u"buyer01"_s, SimAccount::Kind::Buy, false},
        {u"buyer02"_s, u"buy-secret-02"_s, u"buyer02"_s, SimAccount::Kind::Buy, false},
        {u"checkcode01"_s, u"buy-secret-03"_s, u"checkcode01"_s, SimAccount::Kind::Buy, true},
        {u"seller01"_s, u"sell-secret-01"_s, u"seller01"_s, SimAccount::Kind::Sell, false},
    };

    QRandomGenerator random(seed);
    const QDateTime firstDeal(QDate(2024, 3, 1), QTime(9, 15, 0));
    constexpr int pairCount = 24;
    for (int i = 0; i < pairCount; ++i) {
        const Consumer &consumer = consumers.at(static_cast<size_t>(i) % consumers.size());
        const PairState state = pairStates.at(static_cast<size_t>(i) % pairStates.size());
        const QDateTime dealTime = firstDeal.addSecs(qint64(i) * 11 * 3600 + random.bounded(600));
        const bool virtualGoods = i % 11 == 5;
        const QString title = virtualGoods ? u"话费充值 50元"_s : u"测试宝贝 %1号"_s.arg(i + 1);
        const int price = 20 + random.bounded(300);
        const QString postFee = postFees.at(static_cast<size_t>(i) % postFees.size());

        SimOrder sold;
        sold.bizOrderId = u"3%1"_s.arg(100000000 + i * 7919);
        sold.buyerNick = consumer.nick;
        sold.sellerNick = u"seller01"_s;
        sold.status = state.sold;
        sold.dealTime = dealTime;
        sold.itemTitle = title;
        sold.realPrice =
            u"%1.%2"_s.arg(price + 15).arg(random.bounded(10) * 10, 2, 10, QChar(u'0'));
        sold.postFee = postFee;
        sold.address = consumer.address;
        sold.virtualGoods = virtualGoods;
        sold.logisticsType = virtualGoods ? u"虚拟物品"_s : u"快递"_s;
        sold.logisticsCompany = missing;
        sold.logisticsId = missing;

        SimOrder bought;
        bought.bizOrderId = u"5%1"_s.arg(200000000 + i * 6131);
        bought.buyerNick = i % 6 == 4 ? u"buyer02"_s : u"buyer01"_s;
        bought.sellerNick = suppliers.at(static_cast<size_t>(i) % suppliers.size());
        bought.status = state.bought;
        bought.layout = i % 5 == 2 ? SimOrder::Layout::Mall : SimOrder::Layout::Marketplace;
        bought.onArchiveHost = i % 7 == 3;
        bought.dealTime = dealTime.addSecs(1800);
        bought.itemTitle = title;
        bought.realPrice = u"%1.00"_s.arg(price);
        bought.postFee = postFee;
        bought.address = consumer.address;
        bought.virtualGoods = virtualGoods;
        bought.logisticsType = virtualGoods ? QString() : u"快递"_s;
        bought.logisticsCompany = missing;
        bought.logisticsId = missing;

        const bool shippedAtSupplier = state.bought == 1 || state.bought == 5;
        if (shippedAtSupplier && !virtualGoods) {
            const auto &[company, prefix] = couriers.at(static_cast<size_t>(i) % couriers.size());
            bought.logisticsCompany = company;
            bought.logisticsId = prefix + digits(random, 10);
            bought.consignTime = bought.dealTime.addSecs(20 * 3600);
            if (state.sold == 1 || state.sold == 5) {
                sold.logisticsCompany = bought.logisticsCompany;
                sold.logisticsId = bought.logisticsId;
                sold.consignTime = bought.consignTime.addSecs(3600);
            }
        }
        data.orders.append(sold);
        data.orders.append(bought);
    }
    return data;
}

std::optional<MarketData> MarketData::fromJson(const QJsonObject &json, QString *error)
{
    MarketData data;
    for (const QJsonValue &value : json.value(u"accounts"_s).toArray()) {
        const QJsonObject object = value.toObject();
        SimAccount account;
        account.name = object.value(u"name"_s).toString();
        account.password = object.value(u"password"_s).toString();
        account.nick = object.value(u"nick"_s).toString(account.name);
        account.kind = object.value(u"kind"_s).toString() == u"sell"_s ? SimAccount::Kind::Sell
                                                                       : SimAccount::Kind::Buy;
        account.verificationCode = object.value(u"verificationCode"_s).toBool();
        if (account.name.isEmpty()) {
            if (error)
                *error = u"an account without a name"_s;
            return std::nullopt;
        }
        data.accounts.append(account);
    }
    for (const QJsonValue &value : json.value(u"orders"_s).toArray()) {
        const QJsonObject object = value.toObject();
        SimOrder order;
        order.bizOrderId = object.value(u"bizOrderId"_s).toString();
        order.buyerNick = object.value(u"buyerNick"_s).toString();
        order.sellerNick = object.value(u"sellerNick"_s).toString();
        order.status = object.value(u"status"_s).toInt(2);
        order.layout = object.value(u"layout"_s).toString() == u"mall"_s
                           ? SimOrder::Layout::Mall
                           : SimOrder::Layout::Marketplace;
        order.onArchiveHost = object.value(u"onArchiveHost"_s).toBool();
        order.dealTime = dateTimeValue(object.value(u"dealTime"_s).toString());
        order.consignTime = dateTimeValue(object.value(u"consignTime"_s).toString());
        order.itemTitle = object.value(u"itemTitle"_s).toString();
        order.realPrice = object.value(u"realPrice"_s).toString();
        order.postFee = object.value(u"postFee"_s).toString();
        order.logisticsType = object.value(u"logisticsType"_s).toString();
        order.logisticsCompany = object.value(u"logisticsCompany"_s).toString();
        order.logisticsId = object.value(u"logisticsId"_s).toString();
        order.address = object.value(u"address"_s).toString();
        order.virtualGoods = object.value(u"virtualGoods"_s).toBool();
        for (const QJsonValue &refund : object.value(u"refunds"_s).toArray())
            order.refunds.append(refund.toString());
        if (order.bizOrderId.isEmpty() || !order.dealTime.isValid()) {
            if (error)
                *error = u"an order without a number or a valid dealTime"_s;
            return std::nullopt;
        }
        data.orders.append(order);
    }
    return data;
}

std::optional<MarketData> MarketData::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    return fromJson(document.object(), error);
}

QJsonObject MarketData::toJson() const
{
    QJsonArray accountArray;
    for (const SimAccount &account : accounts) {
        accountArray.append(QJsonObject{{u"name"_s, account.name},
                                        {u"password"_s, account.password},
                                        {u"nick"_s, account.nick},
                                        {u"kind"_s, kindText(account.kind)},
                                        {u"verificationCode"_s, account.verificationCode}});
    }
    QJsonArray orderArray;
    for (const SimOrder &order : orders) {
        orderArray.append(QJsonObject{{u"bizOrderId"_s, order.bizOrderId},
                                      {u"buyerNick"_s, order.buyerNick},
                                      {u"sellerNick"_s, order.sellerNick},
                                      {u"status"_s, order.status},
                                      {u"layout"_s, layoutText(order.layout)},
                                      {u"onArchiveHost"_s, order.onArchiveHost},
                                      {u"dealTime"_s, dateTimeText(order.dealTime)},
                                      {u"consignTime"_s, dateTimeText(order.consignTime)},
                                      {u"itemTitle"_s, order.itemTitle},
                                      {u"realPrice"_s, order.realPrice},
                                      {u"postFee"_s, order.postFee},
                                      {u"logisticsType"_s, order.logisticsType},
                                      {u"logisticsCompany"_s, order.logisticsCompany},
                                      {u"logisticsId"_s, order.logisticsId},
                                      {u"address"_s, order.address},
                                      {u"virtualGoods"_s, order.virtualGoods},
                                      {u"refunds"_s, QJsonArray::fromStringList(order.refunds)}});
    }
    return QJsonObject{{u"accounts"_s, accountArray}, {u"orders"_s, orderArray}};
}

bool SimOrder::refundHoldsShipment() const
{
    return refunds.contains(u"退款中"_s) || refunds.contains(u"退款成功"_s);
}

const SimAccount *MarketData::account(const QString &name) const
{
    for (const SimAccount &candidate : accounts) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

const SimOrder *MarketData::order(const QString &bizOrderId) const
{
    for (const SimOrder &candidate : orders) {
        if (candidate.bizOrderId == bizOrderId)
            return &candidate;
    }
    return nullptr;
}

SimOrder *MarketData::order(const QString &bizOrderId)
{
    return const_cast<SimOrder *>(std::as_const(*this).order(bizOrderId));
}
