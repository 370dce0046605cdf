#include "ordergenerator.h"

#include "store/matchkeystore.h"
#include "store/sqltext.h"
#include "store/store.h"
#include "store/storequery.h"

#include <QDateTime>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

struct Region
{
    QString province;
    QString city;
    QStringList districts;
    QString areaCode;
};

const QList<Region> regions{
    {u"浙江省"_s, u"杭州市"_s, {u"西湖区"_s, u"拱墅区"_s, u"滨江区"_s, u"余杭区"_s}, u"0571"_s},
    {u"广东省"_s, u"广州市"_s, {u"天河区"_s, u"越秀区"_s, u"海珠区"_s, u"白云区"_s}, u"020"_s},
    {u"广东省"_s, u"深圳市"_s, {u"南山区"_s, u"福田区"_s, u"宝安区"_s, u"龙岗区"_s}, u"0755"_s},
    {u"江苏省"_s, u"南京市"_s, {u"鼓楼区"_s, u"玄武区"_s, u"建邺区"_s}, u"025"_s},
    {u"上海"_s, u"上海市"_s, {u"浦东新区"_s, u"徐汇区"_s, u"静安区"_s, u"闵行区"_s}, u"021"_s},
    {u"北京"_s, u"北京市"_s, {u"朝阳区"_s, u"海淀区"_s, u"丰台区"_s}, u"010"_s},
    {u"四川省"_s, u"成都市"_s, {u"武侯区"_s, u"锦江区"_s, u"高新区"_s}, u"028"_s},
    {u"湖北省"_s, u"武汉市"_s, {u"洪山区"_s, u"江汉区"_s, u"武昌区"_s}, u"027"_s},
};
const QStringList roads{u"文三路"_s,   u"中山北路"_s, u"人民路"_s, u"解放路"_s, u"建设大道"_s,
                        u"科技园路"_s, u"学院路"_s,   u"长江路"_s, u"和平街"_s, u"滨河大道"_s};
const QStringList estates{u"阳光花园"_s, u"翠苑小区"_s, u"金色家园"_s,
                          u"锦绣华庭"_s, u"东方名苑"_s, u"新城公寓"_s};
const QStringList surnames{u"王"_s, u"李"_s, u"张"_s, u"刘"_s, u"陈"_s, u"杨"_s, u"赵"_s,
                           u"黄"_s, u"周"_s, u"吴"_s, u"徐"_s, u"孙"_s, u"胡"_s, u"朱"_s,
                           u"高"_s, u"林"_s, u"何"_s, u"郭"_s, u"马"_s, u"罗"_s};
const QString givenNameCharacters = u"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰"_s;
const QStringList couriers{u"圆通速递"_s, u"中通快递"_s, u"申通快递"_s, u"韵达快递"_s,
                           u"顺丰速运"_s, u"百世汇通"_s, u"EMS"_s};
const QStringList buyAccounts{u"进货小号01"_s, u"进货小号02"_s, u"进货小号03"_s};
const QStringList suppliers{u"义乌小商品批发"_s, u"广州女装源头厂家"_s, u"杭州四季青档口"_s,
                            u"深圳数码配件仓"_s};

class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_random(seed)
    {}

    [[nodiscard]] int below(int bound) { return static_cast<int>(m_random.bounded(bound)); }
    template<typename List>
    [[nodiscard]] const auto &pick(const List &list)
    {
        return list[below(static_cast<int>(list.size()))];
    }
    [[nodiscard]] QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + below(10));
        return text;
    }
    [[nodiscard]] QString name()
    {
        QString given = givenNameCharacters[below(static_cast<int>(givenNameCharacters.size()))];
        if (below(3) != 0)
            given += givenNameCharacters[below(static_cast<int>(givenNameCharacters.size()))];
        return pick(surnames) + given;
    }
    [[nodiscard]] QString money(int minimumYuan, int maximumYuan)
    {
        return QString::number(minimumYuan + below(maximumYuan - minimumYuan)) + u'.' + digits(2);
    }

private:
    QRandomGenerator m_random;
};

} // namespace

GeneratedOrders GenerateOrders(int soldCount, const QDateTime &lastMoment)
{
    Generator random(20240305);
    const QDateTime end =
        lastMoment.isValid() ? lastMoment : QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
    const int spanSeconds = 90 * 24 * 3600;
    GeneratedOrders orders;
    orders.sellerAccount = u"宝贝小铺旗舰店"_s;
    orders.firstDay = end.addSecs(-spanSeconds).date().toString(u"yyyy-MM-dd"_s);
    orders.lastDay = end.date().toString(u"yyyy-MM-dd"_s);

    for (int i = 0; i < soldCount; ++i) {
        const Region &region = random.pick(regions);
        GeneratedOrder sold;
        sold.nick = u"tb"_s + random.digits(8);
        sold.tradeStatus = random.below(10) < 8 ? 2 : 1;
        sold.bizOrderId = u"3"_s + QString::number(100000000000000 + i);
        sold.bizOrderIdFk = QString();
        const QDateTime dealt = end.addSecs(-random.below(spanSeconds));
        sold.dealtime = DateTimeText(dealt);
        sold.realPrice = random.money(19, 399);
        sold.postFee = random.below(3) == 0 ? u"0"_s : u"8.00"_s;
        sold.consignTime = DateTimeText(dealt.addSecs(3600 + random.below(48 * 3600)));
        sold.logisticsType = u"快递"_s;
        // Building, unit and room come from the order's number, so every address is the
        // receiver's own.
        sold.addr = region.province + u' ' + region.city + u' ' + random.pick(region.districts) +
                    u' ' + random.pick(roads) + QString::number(1 + random.below(999)) + u"号 "_s +
                    random.pick(estates) + QString::number(1 + i / 1000) + u"幢"_s +
                    QString::number(1 + (i / 100) % 10) + u"单元"_s +
                    QString::number(101 + i % 100) + u"室"_s;
        sold.sellerNick = orders.sellerAccount;
        sold.receiverName = random.name();
        sold.receiverMobile =
            u"1"_s + random.pick(QStringList{u"3"_s, u"5"_s, u"8"_s}) + random.digits(9);
        sold.receiverPhone =
            random.below(4) == 0 ? region.areaCode + u'-' + random.digits(8) : QString();
        orders.sold.append(sold);

        const int draw = random.below(10);
        const int matches = draw < 8 ? 1 : draw == 8 ? 2 : 0;
        for (int m = 0; m < matches; ++m) {
            GeneratedOrder bought = sold;
            bought.nick = random.pick(buyAccounts);
            bought.tradeStatus = 1;
            bought.bizOrderId = u"2"_s + QString::number(200000000000000 + orders.bought.size());
            bought.bizOrderIdFk = sold.bizOrderId;
            const QDateTime bought_at = dealt.addSecs(600 + random.below(6 * 3600));
            bought.dealtime = DateTimeText(bought_at);
            bought.realPrice = random.money(9, 199);
            bought.consignTime = DateTimeText(bought_at.addSecs(3600 + random.below(24 * 3600)));
            bought.logisticsCompany = random.pick(couriers);
            bought.logisticsId = random.digits(12);
            bought.sellerNick = random.pick(suppliers);
            orders.bought.append(bought);
        }
    }
    return orders;
}

QStringList InsertStatementLines(const QString &table, const GeneratedOrder &order)
{
    const BulkRowWriter::Row values = ColumnValuesOf(order);
    QStringList lines{u"Insert Into "_s + table + u'(', OrderColumns().join(u',') + u')',
                      u"select"_s};
    for (qsizetype i = 0; i < OrderColumns().size(); ++i) {
        const std::optional<QString> &value = values.at(i);
        lines.append((i == 0 ? u""_s : u","_s) +
                     (value ? u'\'' + SqlQuote(*value) + u'\'' : u"null"_s));
    }
    return lines;
}

ColumnValues OrderColumnValues(qint64 uniqid, const GeneratedOrder &order)
{
    ColumnValues values{{u"uniqid"_s, QString::number(uniqid)}};
    const QStringList columns = OrderColumns() + MatchKeyColumnList().split(u',');
    const BulkRowWriter::Row row = ColumnValuesOf(order);
    for (qsizetype i = 0; i < columns.size(); ++i)
        values.insert(columns.at(i), row.at(i).value_or(QString()));
    return values;
}

void StoreGeneratedOrders(Store &store, const GeneratedOrders &orders)
{
    StoreQuery query(store);
    const auto execute = [&query](const QStringList &lines) {
        query.ClearSql();
        for (const QString &line : lines)
            query.AddSqlLine(line);
        query.ExecuteStatement();
    };
    execute({u"PRAGMA cache_size=-4194304"_s});
    execute({u"BEGIN"_s});
    for (const GeneratedOrder &order : orders.sold)
        execute(InsertStatementLines(u"TB_Order_Object"_s, order));
    for (const GeneratedOrder &order : orders.bought)
        execute(InsertStatementLines(u"TB_Order_Source"_s, order));
    execute({u"COMMIT"_s});
    execute({u"PRAGMA cache_size=-"_s + QString::number(Store::pageCacheKiB)});
}
