#include "views/refreshstatement.h"

#include "download/refundstate.h"
#include "store/sqltext.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <algorithm>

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

// The keys the smart association compares, after the sold record's own columns.
const QStringList &smartKeyColumns()
{
    static const QStringList columns{QStringLiteral(",a.match_name as sold_name_key"),
                                     QStringLiteral(",a.match_addr as sold_address_key"),
                                     QStringLiteral(",b.match_name as bought_name_key"),
                                     QStringLiteral(",b.match_addr as bought_address_key"),
                                     QStringLiteral(",b.uniqid as bought_uniqid")};
    return columns;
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
                                     bool withRefunds)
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
    QString condition = AssociationCondition(mode);
    if (mode == SmartMatch) {
        lines << smartKeyColumns();
        condition += u" and " % dateRange(QStringLiteral("b.dealtime"));
        statement.values << days;
    }
    // Whether the matched purchase still sends its parcel (null when the row matched none).
    if (withRefunds && !condition.isEmpty())
        lines << QStringLiteral(",b.trade_status as bought_status,b.refund_state as bought_refund");
    const QString joined = condition.isEmpty() ? QStringLiteral("a") : QStringLiteral("b");
    lines << u"," % joined % u".bizOrderId_fk" << u"," % joined % u".logistics_type"
          << u"," % joined % u".logistics_company" << u"," % joined % u".logistics_id"
          << QStringLiteral("from TB_Order_Object a");
    if (!condition.isEmpty())
        lines << QStringLiteral("left join TB_Order_Source b") << u"on " % condition;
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

BoundStatement BuildSmartClaimStatement(const QString &accountShort, const PaneFilter &filter)
{
    const QStringList days = dateRangeValues(dayText(filter.startDate), dayText(filter.endDate));
    BoundStatement statement;
    // A purchase refunded or closed is no candidate of anyone's.
    statement.lines << QStringLiteral("select a.uniqid") << smartKeyColumns()
                    << QStringLiteral("from TB_Order_Object a")
                    << QStringLiteral("join TB_Order_Source b")
                    << u"on " % AssociationCondition(SmartMatch) % u" and " %
                           dateRange(QStringLiteral("b.dealtime"))
                    << u"and b.trade_status<>" % QString::number(TradeClosed) %
                           u" and coalesce(b.refund_state,'') not in (?,?)"
                    << QStringLiteral("where a.seller_nick=?")
                    << u"and " % dateRange(QStringLiteral("a.dealtime"));
    statement.values << days << RefundState::requested() << RefundState::refunded() << accountShort
                     << days;
    return statement;
}
