#include "views/refreshstatement.h"

#include "download/refundstate.h"
#include "store/sqltext.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
QString dayText(const QDate &date)
{
    if (!date.isValid())
        throw AppError(QStringLiteral("日期无效,请选择正确的日期."));
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The keyword search over order number, waybill number and address; `prefix` names the table.
void addKeywordLines(BoundStatement &statement, const QString &prefix, const QString &keyword)
{
    if (keyword.isEmpty())
        return;
    statement.lines << QStringLiteral("and (") << u"(" % prefix % u"bizOrderId like ? escape '\\')"
                    << u"or (" % prefix % u"logistics_id like ? escape '\\')"
                    << u"or (" % prefix % u"addr like ? escape '\\')" << QStringLiteral(")");
    const QString pattern = LikeContaining(keyword);
    statement.values << pattern << pattern << pattern;
}

// The condition that `column` lies within the days; two values.
QString dateRange(const QString &column)
{
    return column % u" between ? and ?";
}

QStringList dateRangeValues(const QString &firstDay, const QString &lastDay)
{
    return {firstDay % u" 00:00:00", lastDay % u" 23:59:59"};
}

// What the smart association needs of a pair (views/smartmatch.h): whether the keys are equal,
// and the address keys only where they differ, for the similarity.
const QStringList &smartFactColumns()
{
    static const QStringList columns{
        u",case when a.match_name<>'' and a.match_name=b.match_name then 1 else 0 end as same_name"_s,
        u",case when a.match_addr<>'' and a.match_addr=b.match_addr then 1 else 0 end"
        " as same_address"_s,
        u",case when a.match_addr<>b.match_addr then a.match_addr end as sold_address_key"_s,
        u",case when a.match_addr<>b.match_addr then b.match_addr end as bought_address_key"_s,
        u",b.uniqid as bought_uniqid"_s};
    return columns;
}

// The condition of the smart association's join: the same mobile number within the range and,
// where the engine compares addresses as the program does, names or addresses that agree. A pair
// that agrees in neither still comes when a purchase of that mobile sends nothing
// (`purchasesGone`): whether the sold order's row is held for it is decided from all its pairs.
void addSmartCondition(BoundStatement &statement, const QStringList &days, StoreBackend backend,
                       bool purchasesGone)
{
    statement.lines << u"on "_s + AssociationCondition(SmartMatch) + u" and "_s +
                           dateRange(u"b.dealtime"_s);
    statement.values << days;
    if (backend != StoreBackend::Sqlite)
        return;
    statement.lines << u"and (a.match_name<>'' and a.match_name=b.match_name"_s
                    << u"or a.match_addr<>'' and a.match_addr=b.match_addr"_s
                    << u"or alike_addresses(a.match_addr,b.match_addr)"_s;
    if (purchasesGone) {
        statement.lines << u"or exists (select 1 from TB_Order_Source g"_s
                        << u"where g.match_mobile=a.match_mobile and "_s +
                               dateRange(u"g.dealtime"_s)
                        << u"and (g.trade_status="_s + QString::number(TradeClosed) +
                               u" or g.refund_state in (?,?)))"_s;
        statement.values << days << RefundState::requested() << RefundState::refunded();
    }
    statement.lines << u")"_s;
}

void addStatusAndDateLines(BoundStatement &statement, const QString &prefix,
                           const PaneFilter &filter, const QStringList &days)
{
    statement.lines << u"and " % prefix % u"trade_status in (" % StatusCodeList(filter) % u")"
                    << u"and " % dateRange(prefix % u"dealtime")
                    << u"order by " % prefix % u"dealtime desc";
    statement.values << days;
}
} // namespace

QString AssociationCondition(AssociationMode mode)
{
    switch (mode) {
    case ByAddress:
        return QStringLiteral("a.addr=b.addr");
    case ByOrderNumbers:
        return QStringLiteral("a.bizOrderId=b.bizOrderId_fk");
    case ByReceiverMobileAndPhone:
        return QStringLiteral("a.receiver_name=b.receiver_name and "
                              "a.receiver_mobile=b.receiver_mobile and "
                              "a.receiver_phone=b.receiver_phone");
    case ByReceiverAndMobile:
        return QStringLiteral(
            "a.receiver_name=b.receiver_name and a.receiver_mobile=b.receiver_mobile");
    case SmartMatch:
        return QStringLiteral("a.match_mobile<>'' and a.match_mobile=b.match_mobile");
    default:
        return {};
    }
}

QString StatusCodeList(const PaneFilter &filter)
{
    QString list = QStringLiteral("-1");
    for (std::size_t i = 0; i < filter.statusTicked.size(); ++i) {
        if (filter.statusTicked[i])
            list += u',' + QString::number(i + 1);
    }
    return list;
}

BoundStatement BuildRefreshStatement(Side side, const QString &accountShort,
                                     const PaneFilter &filter, AssociationMode mode,
                                     bool withRefunds, StoreBackend backend)
{
    const QString keyword = TrimText(filter.keyword);
    const QStringList days = dateRangeValues(dayText(filter.startDate), dayText(filter.endDate));

    BoundStatement statement;
    QStringList &lines = statement.lines;
    if (side == Side::Bought) {
        lines << QStringLiteral("select * from TB_Order_Source") << QStringLiteral("where nick=?");
        statement.values << accountShort;
        addKeywordLines(statement, QString(), keyword);
        addStatusAndDateLines(statement, QString(), filter, days);
        return statement;
    }

    lines << QStringLiteral("select")
          << QStringLiteral("a.doctype,a.nick,a.trade_status,a.dealtime")
          << QStringLiteral(",a.bizOrderId,a.real_price,a.post_fee")
          << QStringLiteral(",a.consign_time")
          << QStringLiteral(",a.addr,a.receiver_name,a.receiver_mobile,a.receiver_phone, "
                            "a.seller_nick,a.uniqid");
    if (withRefunds)
        lines << QStringLiteral(",a.refund_state");
    const QString condition = AssociationCondition(mode);
    if (mode == SmartMatch)
        lines << smartFactColumns();
    // Whether the matched purchase still sends its parcel (null when the row matched none).
    if (withRefunds && !condition.isEmpty())
        lines << QStringLiteral(",b.trade_status as bought_status,b.refund_state as bought_refund");
    const QString joined = condition.isEmpty() ? QStringLiteral("a") : QStringLiteral("b");
    lines << u"," % joined % u".bizOrderId_fk" << u"," % joined % u".logistics_type"
          << u"," % joined % u".logistics_company" << u"," % joined % u".logistics_id"
          << QStringLiteral("from TB_Order_Object a");
    if (!condition.isEmpty())
        lines << QStringLiteral("left join TB_Order_Source b");
    if (mode == SmartMatch)
        addSmartCondition(statement, days, backend, withRefunds);
    else if (!condition.isEmpty())
        lines << u"on " % condition;
    lines << QStringLiteral("where a.seller_nick=?");
    statement.values << accountShort;
    const QString prefix = QStringLiteral("a.");
    addKeywordLines(statement, prefix, keyword);
    addStatusAndDateLines(statement, prefix, filter, days);
    return statement;
}

bool CoversWholeRange(const PaneFilter &filter)
{
    return TrimText(filter.keyword).isEmpty() &&
           std::all_of(filter.statusTicked.begin(), filter.statusTicked.end(),
                       [](bool ticked) { return ticked; });
}

BoundStatement BuildSmartClaimStatement(const QString &accountShort, const PaneFilter &filter,
                                        StoreBackend backend)
{
    const QStringList days = dateRangeValues(dayText(filter.startDate), dayText(filter.endDate));
    BoundStatement statement;
    statement.lines << QStringLiteral("select a.uniqid") << smartFactColumns()
                    << QStringLiteral("from TB_Order_Object a")
                    << QStringLiteral("join TB_Order_Source b");
    addSmartCondition(statement, days, backend, false);
    // A purchase refunded or closed is no candidate of anyone's.
    statement.lines << u"and b.trade_status<>" % QString::number(TradeClosed) %
                           u" and coalesce(b.refund_state,'') not in (?,?)"
                    << QStringLiteral("where a.seller_nick=?")
                    << u"and " % dateRange(QStringLiteral("a.dealtime"));
    statement.values << RefundState::requested() << RefundState::refunded() << accountShort << days;
    return statement;
}
