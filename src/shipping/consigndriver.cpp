#include "shipping/consigndriver.h"

#include "base/debugtrace.h"
#include "browser/webbrowser.h"
#include "shipping/consignpage.h"
#include "shipping/logisticstable.h"
#include "shipping/shipmentrecord.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

ConsignDriver::ConsignDriver(WebBrowser &sendBrowser, Store &store, DebugTrace &trace,
                             QString logisticsOrigin, QObject *parent)
    : QObject(parent)
    , m_browser(sendBrowser)
    , m_query(store)
    , m_journal(store)
    , m_trace(trace)
    , m_logisticsOrigin(std::move(logisticsOrigin))
{
    connect(&m_browser, &WebBrowser::OnDocumentComplete, this,
            &ConsignDriver::overrideConfirmPrompts);
}

void ConsignDriver::overrideConfirmPrompts()
{
    const HtmlDocument document = m_browser.Document();
    if (document)
        document.execScript(ConsignPage::confirmOverrideScript());
}

bool ConsignDriver::clickLink(const HtmlDocument &document, const QString &text)
{
    for (const HtmlLink &link : document.DocumentLinks()) {
        if (LinkTextMatches(link.innerText, text)) {
            link.click();
            DelayWithMessages(linkPauseMs);
            return true;
        }
    }
    return false;
}

bool ConsignDriver::loadConsignPage(const QUrl &address)
{
    m_trace.addLineIfVisible(RequestTraceLine(address));
    m_browser.Navigate(address.toString());
    m_browser.WaitForDocument();
    m_trace.addLineIfVisible(FinishedRequestTraceLine(address));
    return m_browser.ReadyState() == WebBrowser::Complete;
}

ConsignPageMarkers ConsignDriver::readMarkers(const HtmlDocument &document) const
{
    ConsignPageMarkers markers;
    markers.location = QUrl(m_browser.LocationURL());
    const QList<HtmlLink> links = document.DocumentLinks();
    markers.hasOwnLogisticsLink = std::any_of(links.cbegin(), links.cend(), [](const auto &link) {
        return LinkTextMatches(link.innerText, ConsignPage::ownLogisticsLink());
    });
    markers.hasNoLogisticsButton =
        !document.getElementById(ConsignPage::noLogisticsConfirm()).isNull();
    markers.hasOrderForm = !document.elementByName(ConsignPage::orderFormName()).isNull();
    return markers;
}

ShipResult ConsignDriver::fail(const JournalEntry &entry, const QString &reason)
{
    // Nothing was posted: the journal only keeps the attempt for the seller to read.
    try {
        if (entry.id != 0)
            m_journal.markFailed(entry.id, reason);
        else
            m_journal.recordFailure(entry, reason);
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:"_s + error.message());
    }
    return {ShipOutcome::Failed, reason};
}

ShipResult ConsignDriver::confirm(const JournalEntry &entry, const QString &reason)
{
    try {
        m_journal.confirm(entry, reason);
    } catch (const AppError &error) {
        // The marketplace has shipped it either way. The journal row stays "posting", so the
        // next look at the order's page writes the shipment back.
        ReportSendStatusFailure(m_query, m_trace, error.message());
    }
    return {ShipOutcome::Confirmed, reason};
}

ShipResult ConsignDriver::notOffered(const JournalEntry &entry, const HtmlDocument &document,
                                     const QUrl &address, const QString &reason,
                                     const QStringList &traceLines)
{
    // Only looked at when the page lacks what the shipment needs, so that a shipment that goes
    // as planned reads the page no more than it must.
    if (ShowsOrderNoLongerAwaitingShipment(readMarkers(document), address))
        return settleNotAwaiting(entry);
    for (const QString &line : traceLines)
        m_trace.addLine(line);
    return fail(entry, reason);
}

ShipResult ConsignDriver::settleNotAwaiting(const JournalEntry &entry)
{
    // A post of ours whose outcome was never recorded explains it; otherwise someone else
    // shipped the order (by hand on the website, or another operator).
    const QList<JournalEntry> open = m_journal.unsettledOfOrder(entry.orderNumber);
    if (!open.isEmpty())
        return confirm(open.last(), u"发货页面显示订单已发货, 按发货记录写回"_s);
    const QString reason = u"订单已不在等待发货状态 (已在别处发货)"_s;
    try {
        m_journal.recordShippedElsewhere(entry, reason);
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:"_s + error.message());
    }
    return {ShipOutcome::NotAwaitingShipment, reason};
}

ShipResult ConsignDriver::holdForRefund(const JournalEntry &entry)
{
    const QString reason = u"买家已申请退款, 未发货"_s;
    try {
        m_journal.recordRefundRequested(entry, reason);
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:"_s + error.message());
    }
    return {ShipOutcome::RefundRequested, reason};
}

ShipResult ConsignDriver::claimedElsewhere(const JournalEntry &holder)
{
    return {ShipOutcome::ClaimedElsewhere, u"另一台电脑 (%1) 自 %2 起正在发货, 本机跳过"_s.arg(
                                               holder.operatorName, holder.postedTime)};
}

ShipResult ConsignDriver::ship(const QString &orderNumber, const QString &company,
                               const QString &waybill, const QString &shippingMethod,
                               const QString &sellerNick)
{
    if (m_posting)
        throw AppError(u"上一个订单的发货还没有结束"_s);
    m_posting = true;
    const auto done = qScopeGuard([this] { m_posting = false; });

    JournalEntry entry;
    entry.orderNumber = orderNumber;
    entry.sellerNick = sellerNick;
    entry.shippingMethod = shippingMethod;
    entry.company = company;
    entry.waybill = PostedWaybill(shippingMethod, waybill);
    m_journal.findPurchase(entry, waybill);

    // What the journal knows of the order decides whether its page is loaded at all; the claim
    // written just before the post is the guard that holds.
    switch (m_journal.verdict(orderNumber)) {
    case JournalVerdict::Shipped:
        return {ShipOutcome::AlreadyShipped, u"发货记录中该订单已发货"_s};
    case JournalVerdict::ClaimedElsewhere:
        for (const JournalEntry &open : m_journal.unsettledOfOrder(orderNumber)) {
            if (m_journal.heldByOther(open))
                return claimedElsewhere(open);
        }
        return {ShipOutcome::Unknown, u"上次提交的结果未知, 不再重复提交"_s};
    case JournalVerdict::Unknown:
        for (const JournalEntry &open : m_journal.unsettledOfOrder(orderNumber)) {
            switch (reconcile(open)) {
            case ShipOutcome::Confirmed:
                return {ShipOutcome::AlreadyShipped, u"上次提交已发货, 已按发货记录写回"_s};
            case ShipOutcome::Failed:
                break;
            default:
                return {ShipOutcome::Unknown, u"上次提交的结果未知, 不再重复提交"_s};
            }
        }
        break;
    case JournalVerdict::NotShipped:
        break;
    }
    return post(entry, ConsignPageAddress(m_logisticsOrigin, orderNumber));
}

ShipResult ConsignDriver::post(JournalEntry entry, const QUrl &address)
{
    if (!loadConsignPage(address))
        return {ShipOutcome::Failed, u"已取消"_s}; // the wait was ended by the cancel button

    HtmlDocument document = m_browser.Document();
    if (!document) {
        m_trace.addLine(SendErrorLine(SendError::NoConsignDocument));
        return fail(entry, u"发货页面没有打开"_s);
    }
    // The page is the latest word: a refund asked for since the download, or on an order ticked
    // by hand, keeps the form unposted.
    if (ShowsRefundRequested(document.PageText()))
        return holdForRefund(entry);
    ShipmentPlan plan;
    if (IsVirtualGoods(entry.shippingMethod)) {
        plan = PlanShipment(entry.shippingMethod, {});
    } else {
        if (!clickLink(document, ConsignPage::ownLogisticsLink()))
            return notOffered(entry, document, address, u"发货页面没有“自己联系物流”"_s);
        clickLink(document, ConsignPage::otherCompaniesLink());
        plan = PlanShipment(entry.shippingMethod, LookupCompany(m_query, entry.company));
        if (plan.kind == ShipmentKind::OtherCompany)
            document.SelectOptionByValue(ConsignPage::otherCompaniesSelect(),
                                         plan.companyOptionValue);
        m_trace.addLine(plan.waybillInputId);
        const HtmlElement waybillInput = plan.waybillInputId.isEmpty()
                                             ? HtmlElement()
                                             : document.getElementById(plan.waybillInputId);
        if (!waybillInput) {
            m_trace.addLine(SendErrorLine(SendError::NoWaybillInput));
            return fail(entry, plan.kind == ShipmentKind::NotInTable
                                   ? u"物流公司不在物流公司表中"_s
                                   : u"发货页面没有该物流公司的运单号输入框"_s);
        }
        waybillInput.setValue(entry.waybill);
    }
    entry.kind = ShipmentKindToken(plan.kind);

    const bool otherCompanies = plan.confirmKey == ConsignPage::otherButtonId();
    const HtmlElement keyElement =
        otherCompanies ? HtmlElement() : document.getElementById(plan.confirmKey);
    QList<TaggedElement> buttons;
    QStringList buttonMarkup;
    if (!keyElement) {
        buttons = document.getElementsByTagName(QStringLiteral("Button"));
        for (const TaggedElement &button : std::as_const(buttons))
            buttonMarkup << button.outerHTML;
    }
    const ConfirmClicks clicks =
        PlanConfirmClicks(plan.confirmKey, !keyElement.isNull(), buttonMarkup);
    if (clicks.failed)
        return notOffered(entry, document, address, u"发货页面没有确认按钮"_s, clicks.traceLines);

    // The journal row reaches the disk before the form is posted: whatever happens after the
    // click, the next start finds the post and settles it before the order is posted again.
    PostingClaim claim;
    try {
        claim = m_journal.beginPosting(entry);
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:"_s + error.message());
        return {ShipOutcome::Failed, u"无法写入发货记录, 未提交: "_s + error.message()};
    }
    // Another program claimed or shipped the order while its page was filled in here.
    switch (claim.refusal) {
    case JournalVerdict::NotShipped:
        break;
    case JournalVerdict::Shipped:
        return {ShipOutcome::AlreadyShipped, u"发货记录中该订单已发货, 未提交"_s};
    case JournalVerdict::ClaimedElsewhere:
        return claimedElsewhere(claim.holder);
    case JournalVerdict::Unknown:
        return {ShipOutcome::Unknown, u"上次提交的结果未知, 不再重复提交"_s};
    }
    entry.id = claim.id;
    if (clicks.clickKeyElement)
        keyElement.click();
    else if (clicks.button >= 0)
        buttons.at(clicks.button).element.click();

    m_browser.WaitForDocument();
    document = m_browser.Document();
    if (!document) {
        m_trace.addLine(SendErrorLine(SendError::NoResultDocument));
    } else {
        // The success page is written back as soon as it shows; the pause only gives a slower
        // page's scripts their time.
        QString page = document.PageText();
        if (!IsShipmentConfirmedPage(page) && WaybillRefusal(page).isEmpty()) {
            DelayWithMessages(resultPauseMs);
            page = document.PageText();
        }
        if (m_trace.isVisible() && m_trace.isDetailTicked())
            m_trace.addLine(ResultPageTraceLine(page));
        if (IsShipmentConfirmedPage(page))
            return confirm(entry);
        // The marketplace answered the post and shipped nothing: the journal keeps its words.
        if (const QString refusal = WaybillRefusal(page); !refusal.isEmpty())
            return {ShipOutcome::Refused, fail(entry, refusal).reason};
    }
    // No success page: look at the order again before calling it a failure, since the post may
    // have shipped it all the same.
    switch (reconcile(entry)) {
    case ShipOutcome::Confirmed:
        return {ShipOutcome::Confirmed, u"提交后核对: 已发货"_s};
    case ShipOutcome::Failed:
        return {ShipOutcome::Failed, u"提交后订单仍在等待发货"_s};
    default:
        return {ShipOutcome::Unknown, u"提交后无法确认是否已发货, 不再重复提交"_s};
    }
}

ShipOutcome ConsignDriver::reconcile(const JournalEntry &entry)
{
    const QUrl address = ConsignPageAddress(m_logisticsOrigin, entry.orderNumber);
    if (!loadConsignPage(address))
        return ShipOutcome::Unknown;
    const HtmlDocument document = m_browser.Document();
    if (!document)
        return ShipOutcome::Unknown;
    const ConsignPageMarkers markers = readMarkers(document);
    if (ShowsOrderNoLongerAwaitingShipment(markers, address))
        return confirm(entry, u"核对发货页面: 订单已发货"_s).outcome;
    if (IsAwaitingShipment(markers)) {
        fail(entry, u"核对发货页面: 订单仍在等待发货, 提交未生效"_s);
        return ShipOutcome::Failed;
    }
    return ShipOutcome::Unknown;
}

QStringList ConsignDriver::reconcileAll(const QString &sellerNick)
{
    if (m_posting)
        throw AppError(u"上一个订单的发货还没有结束"_s);
    m_posting = true;
    const auto done = qScopeGuard([this] { m_posting = false; });
    QStringList unknown;
    for (const JournalEntry &entry : m_journal.unsettled(sellerNick)) {
        if (m_journal.heldByOther(entry))
            continue;
        if (reconcile(entry) == ShipOutcome::Unknown)
            unknown.append(entry.orderNumber);
    }
    return unknown;
}
