#include "download/detailprocessor.h"

#include "base/debugtrace.h"
#include "base/progresspanel.h"
#include "base/prompts.h"
#include "download/detailparser.h"
#include "download/downloadplan.h"
#include "orders/tradestatus.h"
#include "store/ordertable.h"
#include "store/sqltext.h"
#include "store/storequery.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {
// The pages show an em dash for a logistics value they do not have.
QString withoutDash(const QString &value)
{
    return value == u"—"_s ? QString() : value;
}

QString amount(const QString &text, const QString &bizOrderId)
{
    if (!IsDecimalText(text))
        throw AppError(u"订单 %1 的金额“%2”不是有效的数字."_s.arg(bizOrderId, text));
    return text;
}
} // namespace

OrderRowValues CheckedOrderRow(const OrderRecord &order)
{
    OrderRowValues row;
    row.doctype = order.doctype;
    row.nick = order.nick;
    row.tradeStatus = StatusToCode(order.trade_status);
    row.bizOrderId = order.bizOrderId;
    row.dealtime = StoredDateTime(TrimText(order.dealtime));
    row.realPrice = amount(order.real_price, order.bizOrderId);
    row.postFee = amount(order.post_fee, order.bizOrderId);
    row.consignTime = StoredDateTime(TrimText(order.consign_time));
    row.logisticsType = withoutDash(order.logistics_type);
    row.logisticsCompany = withoutDash(order.logistics_company);
    row.logisticsId = withoutDash(order.logistics_id);
    row.addr = order.addr;
    row.sellerNick = order.seller_nick;
    row.receiverName = order.receiver_name;
    row.receiverMobile = order.receiver_mobile;
    row.receiverPhone = order.receiver_phone;
    return row;
}

DetailPageProcessor::DetailPageProcessor(StoreQuery &query, ProgressPanel &panel, DebugTrace &trace,
                                         Prompts &prompts, QString mallLayoutMarker)
    : m_query(query)
    , m_panel(panel)
    , m_trace(trace)
    , m_prompts(prompts)
    , m_mallLayoutMarker(std::move(mallLayoutMarker))
{}

DetailPageProcessor::Reading DetailPageProcessor::ReadOrderPage(const QString &pageText, Side side)
{
    Reading reading;
    m_query.ClearSql(); // a failure's trace shows the statement of this page, or none
    if (IsBrowserErrorPage(pageText)) {
        reading.outcome = DetailOutcome::BrowserErrorPage;
        return reading;
    }

    ParsedOrder parsed = ParseOrderDetail(pageText, side, m_mallLayoutMarker);
    reading.order = std::move(parsed.order);
    if (m_trace.isVisible()) {
        m_trace.addLine(OrderSummaryLine(reading.order));
        if (m_trace.isDetailTicked())
            m_trace.addLine(pageText);
    }
    if (!parsed.problem.isEmpty()) {
        reading.problem = parsed.problem;
        return reading;
    }
    if (reading.order.bizOrderId.isEmpty()) {
        reading.outcome = DetailOutcome::NotAnOrderPage;
        return reading;
    }
    try {
        reading.row = CheckedOrderRow(reading.order); // raises for a value the store cannot take
    } catch (const AppError &error) {
        reading.problem = error.message();
        return reading;
    }
    reading.outcome = DetailOutcome::Read;
    return reading;
}

void DetailPageProcessor::reportBrowserErrorPage(const QString &pageText)
{
    m_prompts.tell(Notice::error(u"[2]内置浏览器无法正常访问淘宝网,请检查网络是否正常."_s));
    m_panel.hide();
    m_trace.addLine(pageText);
}

void DetailPageProcessor::traceFailure(const QString &problem)
{
    m_trace.addLine(u"ERR:"_s + (m_query.SqlText().isEmpty() ? problem : m_query.TraceText()));
}
