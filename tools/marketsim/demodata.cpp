#include "demodata.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// How the supplier wrote the consumer's address on the bought order.
enum class BoughtAddress {
    Same,               // word for word: every mode matches
    StreetRewritten,    // the street in other words: only the receiver modes match
    TelephoneRewritten, // the street and the telephone in other words: only receiver + mobile
                        // matches
    Retyped, // the same address typed anew: "+86" and blanks in the mobile, full-width digits,
             // no 省/市/区: only the smart association matches
    None,    // no bought order at all
};

struct DemoPair
{
    int sold;   // trade status of the consumer's order
    int bought; // trade status of the order at the supplier
    BoughtAddress address;
    const char16_t *courier; // empty for virtual goods
    const char16_t *buyer;
    const char16_t *soldRefund = u"";   // the consumer's refund, if any
    const char16_t *boughtRefund = u""; // the refund of the purchase, if any
};

// 圆通/中通/申通/韵达/顺丰/EMS have their own block on the consign page, 百世汇通 and 天天快递
// are picked from the list of other couriers.
const std::array<DemoPair, 21> pairs{{
    {2, 1, BoughtAddress::Same, u"圆通速递", u"buyer01"},
    {2, 1, BoughtAddress::Same, u"中通快递", u"buyer02"},
    {2, 1, BoughtAddress::Same, u"百世汇通", u"buyer01"},
    {2, 1, BoughtAddress::Same, u"", u"buyer01"},
    {2, 1, BoughtAddress::StreetRewritten, u"申通快递", u"buyer01"},
    {2, 1, BoughtAddress::TelephoneRewritten, u"韵达快递", u"buyer02"},
    {2, 2, BoughtAddress::Same, u"圆通速递", u"buyer01"},
    {1, 1, BoughtAddress::Same, u"顺丰速运", u"buyer01"},
    {5, 5, BoughtAddress::Same, u"EMS", u"buyer02"},
    {3, 3, BoughtAddress::Same, u"中通快递", u"buyer01"},
    {4, 4, BoughtAddress::Same, u"圆通速递", u"buyer01"},
    {2, 1, BoughtAddress::Same, u"天天快递", u"buyer02"},
    {2, 1, BoughtAddress::Same, u"EMS", u"buyer01"},
    {5, 1, BoughtAddress::Same, u"申通快递", u"buyer01"},
    {2, 1, BoughtAddress::None, u"圆通速递", u"buyer01"},
    {2, 1, BoughtAddress::Same, u"顺丰速运", u"buyer02"},
    {2, 1, BoughtAddress::Retyped, u"中通快递", u"buyer02"},
    {2, 1, BoughtAddress::Retyped, u"韵达快递", u"buyer01"},
    // Refunds: the consumer asks one after the supplier shipped (the parcel is to be stopped) and
    // one before (the purchase is to be cancelled); a supplier refunded a purchase.
    {2, 1, BoughtAddress::Same, u"圆通速递", u"buyer02", u"退款中"},
    {2, 2, BoughtAddress::Same, u"中通快递", u"buyer01", u"退款中"},
    {2, 1, BoughtAddress::Same, u"申通快递", u"buyer02", u"", u"退款成功"},
}};

const std::array<const char16_t *, 21> receivers{
    u"陈静", u"林峰", u"黄丽", u"刘洋", u"杨帆", u"赵敏", u"周杰",
    u"吴芳", u"徐磊", u"孙悦", u"马超", u"朱琳", u"胡军", u"郭婷",
    u"何平", u"高翔", u"罗敏", u"宋佳", u"唐磊", u"韩雪", u"冯涛"};

const std::array<const char16_t *, 4> cities{u"浙江省 杭州市 西湖区", u"江苏省 苏州市 姑苏区",
                                             u"广东省 广州市 天河区", u"上海市 徐汇区"};

// Before ten digits they make numbers of the courier's own form (config/couriers.json).
const std::array<std::pair<const char16_t *, const char16_t *>, 8> wayBillPrefixes{{
    {u"圆通速递", u"YT100"},
    {u"中通快递", u"7501"},
    {u"申通快递", u"771"},
    {u"韵达快递", u"431"},
    {u"顺丰速运", u"SF100"},
    {u"EMS", u"111"},
    {u"百世汇通", u"5501"},
    {u"天天快递", u"TT"},
}};

QString wayBillPrefix(const QString &courier)
{
    for (const auto &[name, prefix] : wayBillPrefixes) {
        if (courier == QString::fromUtf16(name))
            return QString::fromUtf16(prefix);
    }
    return u"DM"_s;
}

const QString missing = u"—"_s;

// How a supplier retypes an address by hand: full-width digits, the region without 省/市/区.
QString retyped(const QString &city, int houseNumber)
{
    QString text = QString(city).remove(u'省').remove(u'市').remove(u'区') + u" 文化路"_s +
                   QString::number(houseNumber) + u'号';
    for (QChar &c : text) {
        if (c >= u'0' && c <= u'9')
            c = QChar(c.unicode() - u'0' + 0xFF10);
    }
    return text;
}

} // namespace

MarketData DemoMarketData(const QDateTime &now)
{
    MarketData data;
    data.accounts = {
        {u"buyer01"_s, QString::fromLatin1(demoBuyPassword1), u"buyer01"_s, SimAccount::Kind::Buy,
         false},
        {u"buyer02"_s, QString::fromLatin1(demoBuyPassword2), u"buyer02"_s, SimAccount::Kind::Buy,
         false},
        {u"seller01"_s, QString::fromLatin1(demoSellPassword), u"seller01"_s,
         SimAccount::Kind::Sell, false},
    };

    // Whole seconds, a week back, one pair every eight hours: all inside the last seven days.
    const QDateTime start = now.addDays(-7).addSecs(3600).addMSecs(-now.time().msec());
    for (int i = 0; i < int(pairs.size()); ++i) {
        const DemoPair &pair = pairs.at(static_cast<size_t>(i));
        const auto index = static_cast<size_t>(i);
        const QString courier = QString::fromUtf16(pair.courier);
        const bool virtualGoods = courier.isEmpty();
        const QString receiver = QString::fromUtf16(receivers.at(index));
        const QString mobile = u"138%1"_s.arg(10010000 + i * 1117);
        const QString telephone = u"0571-8%1"_s.arg(6000001 + i * 37);
        const QString city = QString::fromUtf16(cities.at(index % cities.size()));
        const QString street = u"%1 文化路 %2号"_s.arg(city).arg(10 + i * 3);
        const QString postcode = u"3100%1"_s.arg(10 + i);
        const QDateTime dealTime = start.addSecs(qint64(i) * 8 * 3600);
        const QString title = virtualGoods ? u"话费充值 100元"_s : u"演示宝贝 %1号"_s.arg(i + 1);
        const int price = 30 + i * 7;

        SimOrder sold;
        sold.bizOrderId = u"3%1"_s.arg(700000000 + i * 4513);
        sold.buyerNick = u"顾客%1"_s.arg(i + 1, 3, 10, QChar(u'0'));
        sold.sellerNick = u"seller01"_s;
        sold.status = pair.sold;
        sold.dealTime = dealTime;
        sold.itemTitle = title;
        sold.realPrice = u"%1.00"_s.arg(price + 20);
        sold.postFee = virtualGoods ? u"0.00"_s : u"10.00"_s;
        sold.address = u"%1，%2，%3，%4，%5"_s.arg(receiver, mobile, telephone, street, postcode);
        sold.virtualGoods = virtualGoods;
        sold.logisticsType = virtualGoods ? u"虚拟物品"_s : u"快递"_s;
        sold.logisticsCompany = missing;
        sold.logisticsId = missing;

        SimOrder bought = sold;
        bought.bizOrderId = u"5%1"_s.arg(800000000 + i * 3331);
        bought.buyerNick = QString::fromUtf16(pair.buyer);
        bought.sellerNick = i % 2 == 0 ? u"供货商甲"_s : u"供货商乙"_s;
        bought.status = pair.bought;
        bought.dealTime = dealTime.addSecs(1200);
        bought.realPrice = u"%1.00"_s.arg(price);
        const QString rewritten = u"%1 文化路%2号 (门卫代收)"_s.arg(city).arg(10 + i * 3);
        if (pair.address == BoughtAddress::StreetRewritten) {
            bought.address =
                u"%1，%2，%3，%4，%5"_s.arg(receiver, mobile, telephone, rewritten, postcode);
        } else if (pair.address == BoughtAddress::Retyped) {
            const QString spacedMobile =
                u"+86 %1 %2 %3"_s.arg(mobile.left(3), mobile.mid(3, 4), mobile.mid(7));
            bought.address = u"%1，%2，%3，%4，%5"_s.arg(receiver, spacedMobile, telephone,
                                                         retyped(city, 10 + i * 3), postcode);
        } else if (pair.address == BoughtAddress::TelephoneRewritten) {
            const QString withoutDash = QString(telephone).remove(u'-');
            bought.address =
                u"%1，%2，%3，%4，%5"_s.arg(receiver, mobile, withoutDash, rewritten, postcode);
        }

        const bool shippedBySupplier = pair.bought == 1 || pair.bought == 5;
        if (shippedBySupplier && !virtualGoods) {
            bought.logisticsCompany = courier;
            bought.logisticsId = wayBillPrefix(courier) + u"%1"_s.arg(4300000000LL + i * 7771);
            bought.consignTime = bought.dealTime.addSecs(6 * 3600);
            if (pair.sold == 1 || pair.sold == 5) {
                sold.logisticsCompany = bought.logisticsCompany;
                sold.logisticsId = bought.logisticsId;
                sold.consignTime = bought.consignTime.addSecs(1800);
            }
        }
        if (const QString refund = QString::fromUtf16(pair.soldRefund); !refund.isEmpty())
            sold.refunds = {refund};
        if (const QString refund = QString::fromUtf16(pair.boughtRefund); !refund.isEmpty())
            bought.refunds = {refund};
        data.orders.append(sold);
        if (pair.address != BoughtAddress::None)
            data.orders.append(bought);
    }
    return data;
}

QHash<QString, SimTrack> DemoTracks(const MarketData &data, const QDateTime &now)
{
    // Each shipped purchase's parcel takes one of the stories in turn; the sale that ships with
    // its waybill shows the same parcel. Scans fall between the supplier's shipment and now.
    enum class Story { None, PickedUp, InTransit, Delivered, Problem, Stalled };
    const std::array stories{Story::InTransit, Story::Delivered, Story::PickedUp,
                             Story::Problem,   Story::None,      Story::Stalled};
    QHash<QString, SimTrack> tracks;
    int next = 0;
    for (const SimOrder &bought : data.orders) {
        const SimAccount *buyer = data.account(bought.buyerNick);
        if (!buyer || buyer->kind != SimAccount::Kind::Buy || bought.logisticsId == missing ||
            !bought.consignTime.isValid())
            continue;
        SimTrack track;
        track.expressName = bought.logisticsCompany;
        track.expressId = bought.logisticsId;
        const QDateTime shipped = bought.consignTime;
        const qint64 span = std::max<qint64>(shipped.secsTo(now) - 600, 600);
        const auto at = [&shipped, span](double share) {
            return shipped.addSecs(qint64(double(span) * share))
                .toString(QLatin1String(MarketData::dateTimeFormat));
        };
        const QString city = bought.address.section(u'，', 3, 3).section(u' ', 1, 1);
        switch (stories.at(static_cast<size_t>(next++ % int(stories.size())))) {
        case Story::None:
            break;
        case Story::PickedUp:
            track.scans = {{at(0.9), u"【%1】快递员已揽收"_s.arg(city)}};
            break;
        case Story::InTransit:
            track.scans = {
                {at(0.3), u"【%1】快递员已揽收"_s.arg(city)},
                {at(0.6), u"快件已到达【%1转运中心】"_s.arg(city)},
                {at(0.9), u"快件已从【%1转运中心】发出, 下一站【上海转运中心】"_s.arg(city)}};
            break;
        case Story::Delivered:
            track.scans = {{at(0.2), u"【%1】快递员已揽收"_s.arg(city)},
                           {at(0.5), u"快件已到达【%1营业部】, 派件中"_s.arg(city)},
                           {at(0.8), u"已签收, 签收人: 本人"_s}};
            break;
        case Story::Problem:
            track.scans = {{at(0.3), u"【%1】快递员已揽收"_s.arg(city)},
                           {at(0.8), u"派件失败, 收件人拒收, 快件将退回"_s}};
            break;
        case Story::Stalled:
            // Picked up at once and never scanned since.
            track.scans = {
                {shipped.addSecs(1800).toString(QLatin1String(MarketData::dateTimeFormat)),
                 u"【%1】快递员已揽收"_s.arg(city)}};
            break;
        }
        tracks.insert(bought.bizOrderId, track);
        // The sale of the same receiver that ships with this waybill.
        for (const SimOrder &sold : data.orders) {
            if (sold.sellerNick == u"seller01"_s &&
                sold.address.section(u'，', 0, 1) == bought.address.section(u'，', 0, 1))
                tracks.insert(sold.bizOrderId, track);
        }
    }
    return tracks;
}
