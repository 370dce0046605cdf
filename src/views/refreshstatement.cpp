#include "views/refreshstatement.h"

#include "orders/refundstate.h"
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

// What the smart association needs of a pair (orders/smartmatch.h): whether the keys are equal,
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

// A statement that reaches its records through the uniqids, order numbers or waybill keys it
// names must not walk the account's whole date range by its index instead: SQLite, without
// statistics, takes the account and range for the narrower choice. A "+" leaves a column's index
// unused and keeps its collation; the server has statistics, and no "+" for texts.
QString rangeColumn(const QString &column, bool lookedUp, StoreBackend backend)
{
    return lookedUp && backend == StoreBackend::Sqlite ? u'+' + column : column;
}

void addStatusAndDateLines(BoundStatement &statement, const QString &prefix,
                           const PaneFilter &filter, const QStringList &days, bool lookedUp = false,
                           StoreBackend backend = StoreBackend::Sqlite)
{
    statement.lines << u"and " % prefix % u"trade_status in (" % StatusCodeList(filter) % u")"
                    << u"and " % dateRange(rangeColumn(prefix % u"dealtime", lookedUp, backend));
    statement.values << days;
}

// `column in (?,...)` for the values, or nothing for none.
void addInCondition(QStringList &conditions, QStringList &values, const QString &column,
                    const QStringList &named)
{
    if (named.isEmpty())
        return;
    conditions << column % u" in (" % Placeholders(named.size()) % u")";
    values << named;
}

// The records listed after the cursor, or (not `after`) those up to it, its own included; the
// list is newest first. The start leaves none out.
void addCursorLine(BoundStatement &statement, const QString &prefix, const ListCursor &cursor,
                   bool after)
{
    if (cursor.isStart())
        return;
    statement.lines << u"and (" % prefix % u"dealtime" % (after ? u"<" : u">") % u"? or " % prefix %
                           u"dealtime=? and " % prefix % u"uniqid" % (after ? u"<" : u">=") % u"?)";
    statement.values << cursor.dealTime << cursor.dealTime << cursor.itemId;
}

// The slice's bounds; `prefix` names the sold (or bought) table.
void addSliceLines(BoundStatement &statement, const QString &prefix, const ListSlice &slice)
{
    QStringList conditions;
    addInCondition(conditions, statement.values, prefix % u"uniqid", slice.itemIds);
    addInCondition(conditions, statement.values, prefix % u"bizOrderId", slice.orderNumbers);
    if (conditions.size() == 1)
        statement.lines << u"and " % conditions.first();
    else if (!conditions.isEmpty())
        statement.lines << u"and (" % conditions.join(u" or ") % u")";
    addCursorLine(statement, prefix, slice.after, true);
}

// The list's order: newest deal first; the later stored of one deal time first, and the rows of
// one sold record in the order of their purchases, so that every slice lists alike.
void addOrderLines(BoundStatement &statement, const QString &prefix, bool joined, int limit)
{
    statement.lines << u"order by " % prefix % u"dealtime desc," % prefix % u"uniqid desc" %
                           (joined ? u",b.uniqid desc"_s : QString());
    if (limit > 0)
        statement.lines << u"limit " % QString::number(limit);
}
} // namespace

bool ListSlice::isWhole() const
{
    return !looksUp() && after.isStart() && limit <= 0;
}

bool ListSlice::looksUp() const
{
    return !itemIds.isEmpty() || !orderNumbers.isEmpty();
}

QString WaybillKeyExpression(const QString &column)
{
    return u"upper(replace(replace(" % column % u",' ',''),'-',''))";
}

QString WaybillKey(const QString &waybill)
{
    QString key = waybill;
    key.remove(u' ');
    key.remove(u'-');
    for (QChar &c : key) {
        if (c.unicode() < 0x80)
            c = c.toUpper();
    }
    return key;
}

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
                                     bool withRefunds, StoreBackend backend, const ListSlice &slice)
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
        addSliceLines(statement, QString(), slice);
        addOrderLines(statement, QString(), false, slice.limit);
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
    // The matched purchase itself, for the journal of its shipment.
    if (!condition.isEmpty())
        lines << QStringLiteral(
            ",b.bizOrderId as bought_order,b.nick as bought_nick,b.real_price as bought_amount");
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
    lines << u"where " % rangeColumn(u"a.seller_nick"_s, slice.looksUp(), backend) % u"=?";
    statement.values << accountShort;
    const QString prefix = QStringLiteral("a.");
    addKeywordLines(statement, prefix, keyword);
    addStatusAndDateLines(statement, prefix, filter, days, slice.looksUp(), backend);
    addSliceLines(statement, prefix, slice);
    addOrderLines(statement, prefix, !condition.isEmpty(), slice.limit);
    return statement;
}

BoundStatement BuildSharedWaybillStatement(const QString &accountShort, const PaneFilter &filter,
                                           AssociationMode mode, const QStringList &waybillKeys,
                                           StoreBackend backend)
{
    const QStringList days = dateRangeValues(dayText(filter.startDate), dayText(filter.endDate));
    BoundStatement statement;
    const QString condition = AssociationCondition(mode);
    const QString holder = condition.isEmpty() ? u"a"_s : u"b"_s;
    statement.lines << QStringLiteral("select distinct a.uniqid");
    if (condition.isEmpty()) {
        statement.lines << QStringLiteral("from TB_Order_Object a");
    } else {
        // From the purchases holding the waybills to the sold records they match: any pair, as
        // every pair of the records found is read again and decided.
        statement.lines << QStringLiteral("from TB_Order_Source b")
                        << u"join TB_Order_Object a on "_s + condition;
        if (mode == SmartMatch) {
            statement.lines << u"and "_s + dateRange(u"b.dealtime"_s);
            statement.values << days;
        }
    }
    QStringList conditions;
    addInCondition(conditions, statement.values, WaybillKeyExpression(holder + u".logistics_id"_s),
                   waybillKeys);
    statement.lines << u"where "_s + conditions.value(0, u"1=0"_s)
                    << u"and " % rangeColumn(u"a.seller_nick"_s, true, backend) % u"=?";
    statement.values << accountShort;
    const QString prefix = QStringLiteral("a.");
    addKeywordLines(statement, prefix, TrimText(filter.keyword));
    addStatusAndDateLines(statement, prefix, filter, days, true, backend);
    return statement;
}

BoundStatement BuildItemPageStatement(const QString &accountShort, const PaneFilter &filter,
                                      const ListCursor &after, int limit, int offset)
{
    const QStringList days = dateRangeValues(dayText(filter.startDate), dayText(filter.endDate));
    BoundStatement statement;
    statement.lines << QStringLiteral("select a.uniqid,a.bizOrderId,a.dealtime")
                    << QStringLiteral("from TB_Order_Object a")
                    << QStringLiteral("where a.seller_nick=?");
    statement.values << accountShort;
    const QString prefix = QStringLiteral("a.");
    addKeywordLines(statement, prefix, TrimText(filter.keyword));
    addStatusAndDateLines(statement, prefix, filter, days);
    addCursorLine(statement, prefix, after, true);
    addOrderLines(statement, prefix, false, limit);
    if (offset > 0)
        statement.lines.last() += u" offset " % QString::number(offset);
    return statement;
}

QList<BoundStatement> BuildRowCountStatements(Side side, const QString &accountShort,
                                              const PaneFilter &filter, AssociationMode mode,
                                              bool withRefunds, StoreBackend backend)
{
    const QString keyword = TrimText(filter.keyword);
    const QStringList days = dateRangeValues(dayText(filter.startDate), dayText(filter.endDate));
    const bool sold = side == Side::Sold;
    const QString prefix = sold ? u"a."_s : QString();
    // The list's records, a filter the key lookups below share; `lookedUp` keeps SQLite on the
    // key's index instead of walking the range.
    const auto addRecordFilter = [&](BoundStatement &statement, bool lookedUp) {
        statement.lines << u"where " %
                               rangeColumn(prefix % (sold ? u"seller_nick" : u"nick"), lookedUp,
                                           backend) %
                               u"=?";
        statement.values << accountShort;
        addKeywordLines(statement, prefix, keyword);
        addStatusAndDateLines(statement, prefix, filter, days, lookedUp, backend);
    };
    BoundStatement records;
    records.lines << (sold ? u"select count(*) from TB_Order_Object a"_s
                           : u"select count(*) from TB_Order_Source"_s);
    addRecordFilter(records, false);
    const QString condition = sold ? AssociationCondition(mode) : QString();
    if (condition.isEmpty())
        return {records};

    // A record shows a row for every purchase it keeps, or one row for none: the rows beyond
    // one come from the keys that more than one purchase holds (the purchases that send nothing,
    // and the smart association's pairs that do not agree, are in no row beside another).
    const auto keptPurchase = [](const QString &table) -> QString {
        return table % u"trade_status<>" % QString::number(TradeClosed) % u" and coalesce(" %
               table % u"refund_state,'') not in (?,?)";
    };
    const QStringList keptValues{RefundState::requested(), RefundState::refunded()};
    // SQLite joins in the order written after a cross join; the server plans by its statistics.
    const QString join = backend == StoreBackend::Sqlite ? u"cross join"_s : u"join"_s;
    BoundStatement further;
    if (mode != SmartMatch) {
        // The key columns of the purchases, and the sold record's column each is compared with.
        QStringList keys;
        QStringList soldKeys;
        switch (mode) {
        case ByAddress:
            keys = soldKeys = QStringList{u"addr"_s};
            break;
        case ByOrderNumbers:
            keys = QStringList{u"bizOrderId_fk"_s};
            soldKeys = QStringList{u"bizOrderId"_s};
            break;
        case ByReceiverMobileAndPhone:
            keys = soldKeys =
                QStringList{u"receiver_name"_s, u"receiver_mobile"_s, u"receiver_phone"_s};
            break;
        default:
            keys = soldKeys = QStringList{u"receiver_name"_s, u"receiver_mobile"_s};
            break;
        }
        QStringList present;
        QStringList equal;
        for (qsizetype k = 0; k < keys.size(); ++k) {
            present << keys.at(k) + u" is not null"_s;
            equal << u"a."_s + soldKeys.at(k) + u"=d."_s + keys.at(k);
        }
        further.lines << u"select coalesce(sum(d.further),0) from"_s
                      << u"(select "_s + keys.join(u',') +
                             u",count(*)-1 as further from TB_Order_Source"_s
                      << u"where "_s + present.join(u" and "_s);
        if (withRefunds) {
            further.lines << u"and "_s + keptPurchase(QString());
            further.values << keptValues;
        }
        further.lines << u"group by "_s + keys.join(u',') + u" having count(*)>1) d"_s
                      << join + u" TB_Order_Object a on "_s + equal.join(u" and "_s);
        addRecordFilter(further, true);
        return {records, further};
    }

    // The smart association: the records of the mobiles that more than one purchase of the
    // range holds, each with the purchases it agrees with.
    const bool pairsCounted = backend != StoreBackend::Sqlite;
    further.lines << (pairsCounted
                          ? u"select a.uniqid"_s
                          : u"select coalesce(sum(c.kept-1),0) from (select count(*) as kept"_s);
    if (pairsCounted)
        further.lines << smartFactColumns();
    further.lines << u"from (select match_mobile from TB_Order_Source"_s
                  << u"where match_mobile<>'' and "_s + dateRange(u"dealtime"_s);
    further.values << days;
    if (withRefunds) {
        further.lines << u"and "_s + keptPurchase(QString());
        further.values << keptValues;
    }
    further.lines << u"group by match_mobile having count(*)>1) m"_s
                  << join + u" TB_Order_Object a on a.match_mobile=m.match_mobile"_s
                  << join + u" TB_Order_Source b on "_s + AssociationCondition(SmartMatch) +
                         u" and "_s + dateRange(u"b.dealtime"_s);
    further.values << days;
    if (!pairsCounted)
        further.lines << u"and (a.match_name<>'' and a.match_name=b.match_name"_s
                      << u"or a.match_addr<>'' and a.match_addr=b.match_addr"_s
                      << u"or alike_addresses(a.match_addr,b.match_addr))"_s;
    if (withRefunds) {
        further.lines << u"and "_s + keptPurchase(u"b."_s);
        further.values << keptValues;
    }
    addRecordFilter(further, true);
    if (!pairsCounted)
        further.lines << u"group by a.uniqid having count(*)>1) c"_s;
    return {records, further};
}

void CheckFilterDates(const PaneFilter &filter)
{
    dayText(filter.startDate);
    dayText(filter.endDate);
}

bool CoversWholeRange(const PaneFilter &filter)
{
    return TrimText(filter.keyword).isEmpty() &&
           std::all_of(filter.statusTicked.begin(), filter.statusTicked.end(),
                       [](bool ticked) { return ticked; });
}

BoundStatement BuildSmartClaimStatement(const QString &accountShort, const PaneFilter &filter,
                                        StoreBackend backend, const QStringList &boughtIds)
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
                    << u"where " % rangeColumn(u"a.seller_nick"_s, !boughtIds.isEmpty(), backend) %
                           u"=?"
                    << u"and " %
                           dateRange(rangeColumn(u"a.dealtime"_s, !boughtIds.isEmpty(), backend));
    statement.values << RefundState::requested() << RefundState::refunded() << accountShort << days;
    QStringList conditions;
    addInCondition(conditions, statement.values, QStringLiteral("b.uniqid"), boughtIds);
    if (!conditions.isEmpty())
        statement.lines << u"and " % conditions.first();
    return statement;
}
