/*
 * Ships an order by driving the marketplace's page in a browser and brackets the click with
 * journal writes, so that a post whose end was not seen can be settled later. ship() fills in a
 * journal entry and lets the journal's verdict choose between returning, settling earlier posts
 * through reconcile() and going on to post(). post() classifies the page, fills in the form,
 * claims the order and then clicks; the page after the click leads to confirm(), fail() or a
 * reconcile() of the same entry. reconcile() reads the order's page without submitting anything,
 * and reconcileAll() runs it over the open rows. ship() and reconcileAll() share m_posting, which
 * keeps two calls from steering the one browser at once.
 */
#include "shipping/consigndriver.h"

#include "base/debugtrace.h"
#include "browser/webbrowser.h"
#include "download/detailparser.h"
#include "shipping/consignpage.h"
#include "shipping/logisticstable.h"
#include "shipping/shipmentrecord.h"
#include "store/pagearchive.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

ConsignDriver::ConsignDriver(WebBrowser &sendBrowser, Store &store, DebugTrace &trace,
                             Prompts &prompts, QString logisticsOrigin, QString pageFolder,
                             QObject *parent)
    : QObject(parent)
    , m_browser(sendBrowser)
    , m_query(store)
    , m_journal(store)
    , m_trace(trace)
    , m_prompts(prompts)
    , m_logisticsOrigin(std::move(logisticsOrigin))
    , m_pageFolder(std::move(pageFolder))
{
    // A script override lasts no longer than the document it ran in, so it is installed again on
    // each completed load instead of once.
    connect(&m_browser, &WebBrowser::OnDocumentComplete, this,
            &ConsignDriver::overrideConfirmPrompts);
}

void ConsignDriver::overrideConfirmPrompts()
{
    const HtmlDocument document = m_browser.Document();
    if (document)
        document.execScript(ConsignPage::confirmOverrideScript());
}

// The result tells whether a matching link was found, not whether its click had an effect. The
// search ends at the first match, since the click may change the page the other links were read
// from.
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
    // A wait that was ended early also returns normally, so the ready state is what tells a loaded
    // page from a cancelled one.
    return m_browser.ReadyState() == WebBrowser::Complete;
}

// Collects what ReadConsignPage needs to classify the page. Links are compared with
// LinkTextMatches, as in clickLink(), so a link reported here is one that clickLink() finds as
// long as the page does not change.
ConsignPageMarkers ConsignDriver::readMarkers(const HtmlDocument &document)
{
    ConsignPageMarkers markers;
    markers.pageText = document.PageText();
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
        // An id of 0 means the entry has no journal row yet, as for a failure met before the claim
        // in post(); a new row is then written. After the claim the entry carries the id of its
        // row, and that row is marked instead, so one attempt does not leave two rows.
        if (entry.id != 0)
            m_journal.markFailed(entry.id, reason);
        else
            m_journal.recordFailure(entry, reason);
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:"_s + error.message());
    }
    return {ShipOutcome::Failed, reason};
}

// The result is Confirmed even when the write-back throws, because repeating the shipment would be
// wrong; the failed write reaches the seller through the report alone.
ShipResult ConsignDriver::confirm(const JournalEntry &entry, const QString &reason)
{
    try {
        m_journal.confirm(entry, reason);
    } catch (const AppError &error) {
        // The marketplace has shipped it either way. The journal row stays "posting", so the
        // next look at the order's page writes the shipment back.
        ReportSendStatusFailure(m_query, m_trace, m_prompts, error.message());
    }
    return {ShipOutcome::Confirmed, reason};
}

ShipResult ConsignDriver::settleNotAwaiting(const JournalEntry &entry, const QString &state)
{
    // A post of ours whose outcome was never recorded explains it; otherwise someone else
    // shipped the order (by hand on the website, or another operator).
    const QList<JournalEntry> open = m_journal.unsettledOfOrder(entry.orderNumber);
    // The list is searched from its end and rows in another state are passed over. The row found
    // is confirmed, not the new entry, so what is written back is the company and waybill that
    // were really posted, even if the sold row has been changed since.
    for (auto post = open.crbegin(); post != open.crend(); ++post) {
        if (post->state == JournalState::posting())
            return confirm(*post, u"发货页面显示订单已发货 (%1), 按发货记录写回"_s.arg(state));
    }
    const QString reason = u"订单已不在等待发货状态 (发货页面: %1), 已在别处发货"_s.arg(state);
    try {
        m_journal.recordShippedElsewhere(entry, reason);
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:"_s + error.message());
    }
    return {ShipOutcome::NotAwaitingShipment, reason};
}

// Callers choose the outcome by what may already have happened: Failed when the login page came
// before the click, Unknown when it came after the click or during a later look.
ShipResult ConsignDriver::sessionEnded(ShipOutcome outcome)
{
    ShipResult result;
    result.outcome = outcome;
    result.reason = u"淘宝登录已失效: 发货页面显示的是登录页面"_s;
    result.sessionEnded = true;
    return result;
}

// Adds to the reason and leaves the outcome as the caller set it. The page's address goes into a
// leading HTML comment, where a double hyphen could end the comment early, so "a--b" is written as
// "a%2D%2Db".
ShipResult ConsignDriver::unrecognised(ShipResult result, const JournalEntry &entry)
{
    // The seller sends the page to support as the program saw it: the document's markup, marked
    // as UTF-8 whatever charset its head names.
    QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF<!-- ") +
                       m_browser.LocationURL().toUtf8().replace("--", "%2D%2D") +
                       QByteArrayLiteral(" -->\n") + m_browser.GetDocumentSource().toUtf8();
    // There are three endings: a path means the page was kept, a problem means keeping it failed,
    // and with both empty (no folder set) the reason stays as it was.
    QString problem;
    const QString path =
        m_pageFolder.isEmpty()
            ? QString()
            : PageArchive(m_pageFolder).keep(u"consign"_s, entry.orderNumber, bytes, &problem);
    if (!path.isEmpty()) {
        result.savedPage = path;
        result.reason += u" (页面已保存: %1)"_s.arg(QDir::toNativeSeparators(path));
    } else if (!problem.isEmpty()) {
        result.reason += u" (页面无法保存: %1)"_s.arg(problem);
    }
    m_trace.addLine(u"订单 "_s + entry.orderNumber + u": "_s + result.reason);
    return result;
}

ShipResult ConsignDriver::holdForRefund(const JournalEntry &entry)
{
    const QString reason = u"买家已申请退款, 未发货"_s;
    try {
        m_journal.recordRefundRequested(entry, reason);
    } catch (const AppError &error) {
        // A failed journal write does not change the result: the order is held because of what the
        // page shows, not because of the row.
        m_trace.addLine(u"ERR:"_s + error.message());
    }
    return {ShipOutcome::RefundRequested, reason};
}

// Names the holder from its own journal row and writes nothing, since that row belongs to the
// other program.
ShipResult ConsignDriver::claimedElsewhere(const JournalEntry &holder)
{
    return {ShipOutcome::ClaimedElsewhere, u"另一台电脑 (%1) 自 %2 起正在发货, 本机跳过"_s.arg(
                                               holder.operatorName, holder.postedTime)};
}

ShipResult ConsignDriver::ship(const ShipmentRow &row)
{
    // The browser waits let other events run, so a second call can arrive while the first is still
    // waiting. It is refused with an error because waiting here would block the very call it waits
    // for.
    if (m_posting)
        throw AppError(u"上一个订单的发货还没有结束"_s);
    m_posting = true;
    // Set up after the check above, so a refused call does not clear the flag of the one under
    // way. It clears the flag on each return and when an error passes through.
    const auto done = qScopeGuard([this] { m_posting = false; });

    const QString &orderNumber = row.orderNumber;
    JournalEntry entry;
    entry.orderNumber = orderNumber;
    entry.sellerNick = row.sellerNick;
    entry.shippingMethod = row.shippingMethod;
    entry.company = row.company;
    entry.waybill = PostedWaybill(row.shippingMethod, row.waybill);
    if (!row.purchase.orderNumber.isEmpty()) {
        entry.purchaseOrder = row.purchase.orderNumber;
        entry.purchaseNick = row.purchase.nick;
        entry.purchaseAmount = row.purchase.amount;
    } else {
        // The lookup takes the waybill as the row holds it, not the posted form stored in the
        // entry.
        m_journal.findPurchase(entry, row.waybill);
    }

    // What the journal knows of the order decides whether its page is loaded at all; the claim
    // written just before the post is the guard that holds.
    switch (m_journal.verdict(orderNumber)) {
    case JournalVerdict::Shipped:
        return {ShipOutcome::AlreadyShipped, u"发货记录中该订单已发货"_s};
    case JournalVerdict::ClaimedElsewhere:
        // The open rows are read again to name the holder. The verdict and this list are separate
        // reads, so a holder may no longer be found; the order then counts as Unknown and is not
        // posted.
        for (const JournalEntry &open : m_journal.unsettledOfOrder(orderNumber)) {
            if (m_journal.heldByOther(open))
                return claimedElsewhere(open);
        }
        return {ShipOutcome::Unknown, u"上次提交的结果未知, 不再重复提交"_s};
    case JournalVerdict::Unknown:
        // A Failed result leaves just the inner switch, so the next open row is looked at; posting
        // goes on once no open row is left that says otherwise. With two open rows, the first
        // Failed and the second Confirmed, the order ends as AlreadyShipped and nothing is posted.
        for (const JournalEntry &open : m_journal.unsettledOfOrder(orderNumber)) {
            ShipResult settled = reconcile(open);
            switch (settled.outcome) {
            case ShipOutcome::Confirmed:
                return {ShipOutcome::AlreadyShipped, u"上次提交已发货, 已按发货记录写回"_s};
            case ShipOutcome::NotAwaitingShipment:
                return settled;
            case ShipOutcome::Failed:
                break;
            default:
                // The result is changed in place instead of built anew, so its sessionEnded flag
                // and saved page still reach the caller.
                settled.outcome = ShipOutcome::Unknown;
                settled.reason = u"上次提交的结果未知, 不再重复提交: "_s + settled.reason;
                return settled;
            }
        }
        break;
    case JournalVerdict::NotShipped:
        break;
    }
    return post(entry, ConsignPageAddress(m_logisticsOrigin, orderNumber));
}

// Takes the entry by value because kind, id and state are filled in along the way. The checks of
// the page come before the claim, so a page that cannot be used leaves no row in the posting
// state.
ShipResult ConsignDriver::post(JournalEntry entry, const QUrl &address)
{
    if (!loadConsignPage(address))
        return {ShipOutcome::Failed, u"已取消"_s}; // the wait was ended by the cancel button

    HtmlDocument document = m_browser.Document();
    if (!document) {
        m_trace.addLine(SendErrorLine(SendError::NoConsignDocument));
        return fail(entry, u"发货页面没有打开"_s);
    }
    const ConsignPageMarkers markers = readMarkers(document);
    const ConsignPageReading page = ReadConsignPage(markers, entry.orderNumber);
    switch (page.kind) {
    case ConsignPageKind::ShipForm:
        break;
    case ConsignPageKind::LoginPage: {
        // The result of fail() is dropped here because it would lack the sessionEnded flag the
        // batch needs.
        ShipResult ended = sessionEnded(ShipOutcome::Failed);
        fail(entry, ended.reason);
        return ended;
    }
    case ConsignPageKind::NotAwaiting:
        return settleNotAwaiting(entry, page.stateText);
    case ConsignPageKind::Unrecognised: {
        // The page is kept before fail() is called, so the reason in the journal already names the
        // saved file.
        ShipResult result =
            unrecognised({ShipOutcome::Failed, u"发货页面无法识别, 未提交"_s}, entry);
        fail(entry, result.reason);
        return result;
    }
    }
    // The page is the latest word: a refund asked for since the download, or on an order ticked
    // by hand, keeps the form unposted.
    if (ShowsRefundRequested(markers.pageText))
        return holdForRefund(entry);
    ShipmentPlan plan;
    if (IsVirtualGoods(entry.shippingMethod)) {
        plan = PlanShipment(entry.shippingMethod, {});
    } else {
        if (!clickLink(document, ConsignPage::ownLogisticsLink()))
            return fail(entry, u"发货页面没有“自己联系物流”"_s);
        // This link is optional, unlike the one before it: if it is missing, the waybill input
        // check below decides whether the form can be used.
        clickLink(document, ConsignPage::otherCompaniesLink());
        plan = PlanShipment(entry.shippingMethod, LookupCompany(m_query, entry.company));
        if (plan.kind == ShipmentKind::OtherCompany)
            document.SelectOptionByValue(ConsignPage::otherCompaniesSelect(),
                                         plan.companyOptionValue);
        m_trace.addLine(plan.waybillInputId);
        // An empty id gives a null element, so a company without an input and a page without that
        // input meet in one check; the plan's kind then picks the reason.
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
    // Set before the claim, so the row written by beginPosting already carries the kind.
    entry.kind = ShipmentKindToken(plan.kind);

    const bool otherCompanies = plan.confirmKey == ConsignPage::otherButtonId();
    const HtmlElement keyElement =
        otherCompanies ? HtmlElement() : document.getElementById(plan.confirmKey);
    // The two lists run in parallel: the markup at index 2 belongs to the button at index 2.
    // PlanConfirmClicks sees just the markup, and the index it returns is used on the buttons, so
    // neither list may be filtered or sorted alone.
    QList<TaggedElement> buttons;
    QStringList buttonMarkup;
    if (!keyElement) {
        buttons = document.getElementsByTagName(QStringLiteral("Button"));
        for (const TaggedElement &button : std::as_const(buttons))
            buttonMarkup << button.outerHTML;
    }
    const ConfirmClicks clicks =
        PlanConfirmClicks(plan.confirmKey, !keyElement.isNull(), buttonMarkup);
    if (clicks.failed) {
        for (const QString &line : clicks.traceLines)
            m_trace.addLine(line);
        return fail(entry, u"发货页面没有确认按钮"_s);
    }

    // The journal row reaches the disk before the form is posted: whatever happens after the
    // click, the next start finds the post and settles it before the order is posted again.
    PostingClaim claim;
    // When the claim cannot be written, nothing is clicked. The result is built directly instead
    // of through fail(), which would write to the same journal that has just failed.
    try {
        claim = m_journal.beginPosting(entry);
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:"_s + error.message());
        return {ShipOutcome::Failed, u"无法写入发货记录, 未提交: "_s + error.message()};
    }
    // Another program claimed or shipped the order while its page was filled in here.
    switch (claim.refusal) {
    // A refusal of NotShipped means that the claim was granted; the other verdicts return before
    // the click.
    case JournalVerdict::NotShipped:
        break;
    case JournalVerdict::Shipped:
        return {ShipOutcome::AlreadyShipped, u"发货记录中该订单已发货, 未提交"_s};
    case JournalVerdict::ClaimedElsewhere:
        return claimedElsewhere(claim.holder);
    case JournalVerdict::Unknown:
        return {ShipOutcome::Unknown, u"上次提交的结果未知, 不再重复提交"_s};
    }
    // From here on confirm() and fail() act on the claimed row.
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
        // A refusal is as final as a success, so neither waits for the pause. Any other text is
        // read a second time afterwards, and the checks below use that later reading.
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
        // The session ended with the post: whether it shipped is for the next look, after the
        // seller logged in again.
        if (IsLoginPage(page)) {
            // Neither confirm() nor fail() is called, so the claimed row stays open and a later
            // ship() or reconcileAll() finds it.
            ShipResult ended = sessionEnded(ShipOutcome::Unknown);
            ended.reason += u"; 提交的结果未知, 不再重复提交"_s;
            return ended;
        }
    }
    // No success page: look at the order again before calling it a failure, since the post may
    // have shipped it all the same.
    entry.state = JournalState::posting();
    // The local entry needs the posting state set above, because reconcile() uses it to tell our
    // own post from a shipment elsewhere. With it, a page that no longer awaits shipment gives
    // Confirmed, and NotAwaitingShipment cannot come back here.
    ShipResult settled = reconcile(entry);
    switch (settled.outcome) {
    case ShipOutcome::Confirmed:
        settled.reason = u"提交后核对: 已发货"_s;
        break;
    case ShipOutcome::Failed:
        settled.reason = u"提交后订单仍在等待发货"_s;
        break;
    default:
        settled.outcome = ShipOutcome::Unknown;
        settled.reason = u"提交后无法确认是否已发货, 不再重复提交: "_s + settled.reason;
        break;
    }
    return settled;
}

// Does not check m_posting itself, since ship() and reconcileAll() call it while they hold the
// flag.
ShipResult ConsignDriver::reconcile(const JournalEntry &entry)
{
    const QUrl address = ConsignPageAddress(m_logisticsOrigin, entry.orderNumber);
    // A cancelled load says nothing about the earlier post, so it is Unknown here, while in post()
    // the same cancel is Failed because nothing had been submitted.
    if (!loadConsignPage(address))
        return {ShipOutcome::Unknown, u"已取消"_s};
    const HtmlDocument document = m_browser.Document();
    if (!document)
        return {ShipOutcome::Unknown, u"发货页面没有打开"_s};
    const ConsignPageReading page = ReadConsignPage(readMarkers(document), entry.orderNumber);
    // Splits the open rows in two. For a page still offering the form, our own post becomes
    // failed, while a recorded shipment elsewhere is withdrawn; for a page no longer awaiting
    // shipment, the first is confirmed as ours and the second as shipped elsewhere.
    const bool postOfOurs = entry.state == JournalState::posting();
    // confirm() and fail() catch the errors of their own journal writes; this block serves the two
    // calls made on the journal directly.
    try {
        switch (page.kind) {
        case ConsignPageKind::LoginPage:
            return sessionEnded(ShipOutcome::Unknown);
        case ConsignPageKind::Unrecognised:
            return unrecognised({ShipOutcome::Unknown, u"核对发货页面: 页面无法识别"_s}, entry);
        case ConsignPageKind::NotAwaiting: {
            if (postOfOurs)
                return confirm(entry, u"核对发货页面: 订单已发货 (%1)"_s.arg(page.stateText));
            const QString reason =
                u"核对发货页面: 订单已发货 (%1), 已在别处发货"_s.arg(page.stateText);
            m_journal.confirmShippedElsewhere(entry, reason);
            return {ShipOutcome::NotAwaitingShipment, reason};
        }
        case ConsignPageKind::ShipForm:
            if (postOfOurs) {
                const QString reason = u"核对发货页面: 订单仍在等待发货, 提交未生效"_s;
                fail(entry, reason);
                return {ShipOutcome::Failed, reason};
            }
            // An earlier version took a page that said nothing for a shipment elsewhere.
            const QString reason = u"核对发货页面: 订单仍在等待发货, 未在别处发货"_s;
            m_journal.withdrawShippedElsewhere(entry, reason);
            return {ShipOutcome::Failed, reason};
        }
    } catch (const AppError &error) {
        // The row stays open: the next look settles it, and meanwhile nothing is posted.
        m_trace.addLine(u"ERR:"_s + error.message());
        return {ShipOutcome::Unknown, u"无法写入发货记录: "_s + error.message()};
    }
    return {ShipOutcome::Unknown, {}};
}

ReconcileReport ConsignDriver::reconcileAll(const QString &sellerNick)
{
    if (m_posting)
        throw AppError(u"上一个订单的发货还没有结束"_s);
    m_posting = true;
    const auto done = qScopeGuard([this] { m_posting = false; });
    ReconcileReport report;
    for (const JournalEntry &entry : m_journal.unsettled(sellerNick)) {
        // A post another program still holds is left to it and is not reported as unknown, since
        // its outcome may be on its way.
        if (m_journal.heldByOther(entry))
            continue;
        const ShipResult settled = reconcile(entry);
        if (!settled.savedPage.isEmpty())
            report.savedPages.append(u"订单 "_s + entry.orderNumber + u": "_s +
                                     QDir::toNativeSeparators(settled.savedPage));
        // Added before the session check, so the order that met the login page is listed too. With
        // open rows A, B and C and the login page at B, the report names B as unknown and does not
        // mention C.
        if (settled.outcome == ShipOutcome::Unknown)
            report.unknown.append(entry.orderNumber);
        if (settled.sessionEnded) {
            // Every other page would be the login page too.
            report.sessionEnded = true;
            break;
        }
    }
    return report;
}
