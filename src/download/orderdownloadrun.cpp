#include "download/orderdownloadrun.h"

#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/progresspanel.h"
#include "browser/webbrowser.h"
#include "download/detailparser.h"
#include "download/pagesource.h"
#include "store/buildsettings.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// The bytes the server sent for `document`, judged, with the charset the browser read them in;
// bytes that cannot be read again are a problem of their own.
struct JudgedSource
{
    SourceVerdict verdict;
    QString browserCharset;
};

JudgedSource judgeSource(const HtmlDocument &document)
{
    const DocumentSource source = document.Source();
    if (!source.isRead()) {
        SourceVerdict unread;
        unread.problem = u"无法读取页面内容 (%1)"_s.arg(source.error);
        return {unread, {}};
    }
    return {JudgePageSource(source.bytes, source.contentType, source.characterSet),
            source.characterSet};
}
} // namespace

OrderDownloadRun::OrderDownloadRun(WebBrowser &listBrowser, WebBrowser &detailBrowser, Store &store,
                                   ProgressPanel &panel, DebugTrace &trace, Prompts &prompts,
                                   LoginContext &login, const BuildSettings &settings,
                                   QTimer &timer, LoginRestarter restartLogin,
                                   ListRefresher refreshList, QObject *parent)
    : QObject(parent)
    , m_listBrowser(listBrowser)
    , m_detailBrowser(detailBrowser)
    , m_store(store)
    , m_query(store)
    , m_panel(panel)
    , m_trace(trace)
    , m_prompts(prompts)
    , m_login(login)
    , m_settings(settings)
    , m_timer(timer)
    , m_restartLogin(std::move(restartLogin))
    , m_refreshList(std::move(refreshList))
    , m_processor(m_query, panel, trace, prompts, MallLayoutMarker(settings.mallDomain))
{
    connect(&m_panel, &ProgressPanel::cancelled, this, &OrderDownloadRun::onCancelled);
}

bool OrderDownloadRun::cancelRequested() const
{
    return m_panel.cancelRequested();
}

QString OrderDownloadRun::confirmationText(const DownloadPaneInput &pane,
                                           const QStringList &statusTexts)
{
    const QString lineBreak = u"\r\n"_s;
    return u"是否要下载订单?   (淘宝帐号:"_s + pane.accountText + u')' + lineBreak + lineBreak +
           u"筛选条件:"_s + lineBreak + u"成交时间:"_s + pane.beginText + u" 至 "_s + pane.endText +
           lineBreak + u"交易状态:["_s + statusTexts.join(u',') + u']' +
           (pane.fullDownload ? lineBreak + u"完整下载: 重新读取每个订单的详情页"_s : QString());
}

OrderDownloadRun::StartResult OrderDownloadRun::start(Side side, const DownloadPaneInput &pane)
{
    // A cancel hides the panel at once, while the tick it stops may still be inside its wait: the
    // run counts as under way until then.
    if (m_panel.isBusy())
        return StartResult::Busy;
    m_panel.clearCancelRequested();
    m_login.downloadMode = side;
    m_login.resumeAfterLogin = 0;

    if (!pane.begin.isValid() || !pane.end.isValid()) {
        finish(RunOutcome::Ending::NotStarted, Notice::warning(u"请输入成交日期."_s));
        return pane.begin.isValid() ? StartResult::MissingEndDate : StartResult::MissingBeginDate;
    }
    if (std::none_of(pane.boxes.begin(), pane.boxes.end(), [](bool checked) { return checked; })) {
        finish(RunOutcome::Ending::NotStarted, Notice::warning(u"请选择要下载单据的交易状态."_s));
        return StartResult::NoStatusChecked;
    }
    const QStringList statusTexts = SelectedStatusTexts(pane.boxes);
    if (!m_prompts.confirm(confirmationText(pane, statusTexts))) {
        finish(RunOutcome::Ending::NotStarted);
        return StartResult::Declined;
    }

    setUnderWay(true);
    const auto done = qScopeGuard([this] { setUnderWay(false); });
    m_timer.stop();
    m_walking = false;
    m_readOrders.clear();
    m_keptRows.clear();
    m_loginRetriedFor.clear();
    m_state = DownloadRunState();
    m_state.selectedStatusTexts = statusTexts;
    m_filter = {pane.begin, pane.end, AuctionStatusToken(pane.boxes)};
    const bool bought = side == Side::Bought;
    m_owner = {side, bought ? m_login.currentBuyAccountShort : m_login.currentSellAccountShort,
               m_login.loginAccountName, m_login.loginStoredPassword};

    if (!walkListPages(side)) {
        finish(RunOutcome::Ending::Failed, Notice::warning(u"下载失败，请检查是否正常登录淘宝"_s));
        return StartResult::ListFailed; // the panel stays for the operator to dismiss
    }
    if (cancelRequested()) {
        finish(
            RunOutcome::Ending::Cancelled,
            Notice::information(u"下载未完成: 已取消读取订单列表, 该时间段原有的订单没有改变."_s));
        return StartResult::Cancelled;
    }
    if (m_state.detailUrls.isEmpty()) {
        finish(RunOutcome::Ending::NotStarted,
               Notice::warning(u"很抱歉，没有找到相关的订单信息"_s));
        m_panel.hide();
        return StartResult::NothingFound;
    }

    DownloadPlan plan;
    try {
        plan = PlanDetailReads(m_state.listedOrders, pane.fullDownload
                                                         ? QHash<QString, StoredOrder>()
                                                         : ReadStoredOrders(m_query, range()));
    } catch (const AppError &error) {
        reportStoreFailure(error);
        return StartResult::ListFailed;
    }
    m_state.detailUrls = plan.detailUrls;
    m_keptRows = plan.keptRows;
    m_refundChanges = plan.refundChanges;
    m_state.totalToFetch = int(m_state.detailUrls.size());
    m_walking = true;
    if (m_state.detailUrls.isEmpty()) {
        m_panel.setCaption(walkCaption(0, 0, ordersSkipped()));
        walkFinished();
        return StartResult::Finished;
    }
    m_timer.start();
    return StartResult::Walking;
}

OrderRange OrderDownloadRun::range() const
{
    return {m_owner.side, m_filter.begin, m_filter.end, m_owner.accountShort};
}

// The run replaces what the store holds for this account, range and the ticked states; other
// accounts' rows stay. When an error page cut the list short, the orders on the pages never seen
// may still be on the marketplace: only the orders listed are replaced then.
RangeReplacement OrderDownloadRun::planReplacement()
{
    QSet<QString> shown;
    for (const ListedOrder &listed : std::as_const(m_state.listedOrders)) {
        if (!listed.bizOrderId.isEmpty())
            shown.insert(listed.bizOrderId);
    }
    for (const OrderRowValues &row : m_readOrders)
        shown.insert(row.bizOrderId);
    QSet<int> ticked;
    for (const QString &text : std::as_const(m_state.selectedStatusTexts))
        ticked.insert(StatusToCode(text));
    return PlanRangeReplacement(ReadStoredRows(m_query, range()), shown, ticked, m_keptRows,
                                !m_state.listCutShort);
}

bool OrderDownloadRun::storeReadOrders()
{
    try {
        StoreTransaction transaction(m_store);
        const RangeReplacement replacement = planReplacement();
        DeleteOrderRows(m_query, m_owner.side, replacement.deletedRows);
        for (const OrderRowValues &row : m_readOrders)
            InsertOrderRow(m_query, m_owner.side, row);
        KeepPairings(m_query, range(), replacement.pairings);
        WriteRefundStates(m_query, range(), m_state.listedOrders);
        transaction.commit();
    } catch (const AppError &error) {
        reportStoreFailure(error);
        return false;
    }
    return true;
}

void OrderDownloadRun::reportStoreFailure(const AppError &error)
{
    // Before the walk a failure ends the run; in it, the walk ends early after it.
    if (m_walking)
        m_prompts.tell(Notice::error(error.message()));
    else
        finish(RunOutcome::Ending::Failed, Notice::error(error.message()));
    m_trace.addLine(u"ERR:"_s + m_query.TraceText());
    m_panel.hide();
}

void OrderDownloadRun::finish(RunOutcome::Ending ending, Notice notice)
{
    m_outcome = m_prompts.report({ending, std::move(notice)});
    emit ended(m_outcome);
}

QString OrderDownloadRun::walkCaption(int position, int totalToFetch, int skipped)
{
    const QString progress = u"正在下载订单...("_s + QString::number(position) + u'/' +
                             QString::number(totalToFetch) + u')';
    return skipped == 0 ? progress : progress + u" 已跳过未变的订单:"_s + QString::number(skipped);
}

QString OrderDownloadRun::endedEarlyText(int ordersRead, int totalToFetch, const QString &failure)
{
    const QString progress =
        u"已读取 %1/%2 个订单, 均未保存, 该时间段原有的订单没有改变."_s.arg(ordersRead)
            .arg(totalToFetch);
    if (failure.isEmpty())
        return u"下载未完成: "_s + progress;
    return u"下载未完成: "_s + failure + u"\n"_s + progress;
}

bool OrderDownloadRun::walkListPages(Side side)
{
    const QString countCaption = u"正在获取订单数..."_s;
    m_panel.ShowProcessPanel(side);
    m_panel.setCaption(countCaption);
    m_panel.show();

    bool result = true;
    while (!cancelRequested()) {
        const ListRequest request =
            side == Side::Bought
                ? BoughtListRequest(m_settings.marketplaceTradeHost, m_filter, m_state.pageIndex)
                : SoldListRequest(m_settings.marketplaceTradeHost, m_settings.soldListSellerNumber,
                                  m_filter, m_state.pageIndex);
        m_trace.addLineIfVisible(u"Request URL:"_s + request.url);
        if (request.isPost()) {
            m_trace.addLineIfVisible(u"Form Data:"_s + request.formBody);
            m_listBrowser.Navigate2(request.url, request.formBody.toLatin1());
        } else {
            m_listBrowser.Open(request.url);
        }
        m_listBrowser.WaitForDocument();

        if (cancelRequested())
            break;
        if (m_listBrowser.ReadyState() != WebBrowser::Complete)
            return false;
        const int pageNumber = m_state.pageIndex + 1;
        if (!scanListPage(m_listBrowser, side))
            break;
        // A posted list page is not opened with its bytes kept.
        if (!request.isPost() && !listPageIsWhole(pageNumber))
            break;
        result = true;
        if (m_state.lastPageReached)
            break;
        m_panel.setCaption(countCaption + u"(已获取:"_s +
                           QString::number(m_state.detailUrls.size()) + u')');
    }
    return result;
}

bool OrderDownloadRun::scanListPage(WebBrowser &browser, Side side)
{
    const HtmlDocument document = browser.Document();
    if (document.isNull()) {
        m_state.lastPageReached = true;
        return false;
    }

    QList<PageLink> links;
    for (const HtmlLink &link : document.DocumentLinks())
        links.append({link.href, link.outerText});
    CollectDetailLinks(links, DetailLinkPrefixes(m_settings), m_state,
                       [this] { return cancelRequested(); });
    if (cancelRequested())
        return true;

    const QString pageText = document.PageText();
    switch (ReadListPage(pageText, side, m_state)) {
    case ListPageKind::BrowserErrorPage:
        m_state.listCutShort = true;
        m_prompts.tell(Notice::error(u"[ 1 ] 内置浏览器无法正常访问淘宝网,请检查网络是否正常."_s));
        break;
    case ListPageKind::SessionExpiredPage:
        m_state.listCutShort = true;
        m_prompts.tell(Notice::error(u"[ 2 ] 淘宝会话超时，请重新登录."_s));
        break;
    case ListPageKind::OrderList:
        if (m_trace.isVisible() && m_trace.isDetailTicked())
            m_trace.addLine(pageText);
        return true;
    }
    m_panel.hide();
    m_trace.addLine(pageText);
    return false;
}

bool OrderDownloadRun::listPageIsWhole(int pageNumber)
{
    const auto [verdict, browserCharset] = judgeSource(m_listBrowser.Document());
    if (cancelRequested())
        return true; // the list walk ends on the cancel itself
    QString problem = verdict.problem;
    if (problem.isEmpty() && !verdict.readAlike)
        problem = u"页面的实际编码 (%1) 与浏览器读取的编码 (%2) 不同"_s.arg(verdict.encoding,
                                                                            browserCharset);
    if (problem.isEmpty())
        return true;
    // As on a session message: the orders of the pages read are still read and replaced, every
    // other stored row of the range stays.
    m_state.listCutShort = true;
    m_prompts.tell(Notice::error(
        u"[ 3 ] 订单列表第 %1 页无法确认: %2. 只更新已读到的订单."_s.arg(pageNumber).arg(problem)));
    m_panel.hide();
    m_trace.addLine(u"ERR:"_s + problem);
    return false;
}

void OrderDownloadRun::readNextDetailPage()
{
    m_timer.stop();
    if (!m_walking || m_underWay || m_state.detailUrls.isEmpty())
        return;
    // A cancelled run must not bring the panel back: the tick ends before showing it.
    if (cancelRequested()) {
        endWalkEarly();
        return;
    }
    setUnderWay(true);
    const auto done = qScopeGuard([this] { setUnderWay(false); });
    const int remaining = int(m_state.detailUrls.size());
    m_panel.setCaption(
        walkCaption(m_state.totalToFetch - remaining + 1, m_state.totalToFetch, ordersSkipped()));
    m_panel.show();

    const QString url = m_state.detailUrls.constFirst();
    m_trace.addLineIfVisible(u"Get:"_s + url);
    m_detailBrowser.Open(url);
    m_detailBrowser.WaitForDocument();
    if (cancelRequested() || m_detailBrowser.ReadyState() != WebBrowser::Complete) {
        endWalkEarly();
        return;
    }
    const HtmlDocument document = m_detailBrowser.Document();
    if (document.isNull()) {
        m_prompts.tell(Notice::warning(u"[ 2 ] 下载失败，请检查网络或内置浏览器是否正常."_s));
        m_panel.hide();
        endWalkEarly();
        return;
    }
    DelayWithMessages(detailPauseMs);
    // The pause keeps the window live: the operator may have cancelled meanwhile.
    if (cancelRequested()) {
        endWalkEarly();
        return;
    }

    QString pageText = document.PageText();
    if (m_trace.isVisible() && m_trace.isDetailTicked())
        m_trace.addLine(u"_WebBrowserGet:"_s + pageText);
    if (IsBrowserErrorPage(pageText)) {
        m_processor.reportBrowserErrorPage(pageText);
        endWalkEarly();
        return;
    }
    const QString sourceProblem = checkAgainstSource(document, pageText);
    if (cancelRequested()) {
        endWalkEarly();
        return;
    }
    if (!sourceProblem.isEmpty()) {
        failWalk(url, sourceProblem);
        return;
    }

    DetailPageProcessor::Reading reading = m_processor.ReadOrderPage(pageText, m_owner.side);
    switch (reading.outcome) {
    case DetailOutcome::Read:
        m_readOrders.push_back(std::move(reading.row));
        m_state.detailUrls.removeFirst();
        if (m_state.detailUrls.isEmpty())
            walkFinished();
        else
            m_timer.start();
        return;
    case DetailOutcome::NotAnOrderPage:
        if (IsLoginPage(pageText))
            logInAgainFor(url);
        else
            failWalk(url, u"页面既不是订单详情页也不是登录页面 (没有订单编号)"_s);
        return;
    case DetailOutcome::BrowserErrorPage:
        m_processor.reportBrowserErrorPage(pageText);
        endWalkEarly();
        return;
    case DetailOutcome::Failed:
        failWalk(url, reading.problem);
        return;
    }
}

void OrderDownloadRun::logInAgainFor(const QString &detailUrl)
{
    // Once per page: a login that brings the same page back as a login page again would only log
    // in over and over, which the marketplace answers with a verification code.
    if (m_loginRetriedFor == detailUrl) {
        failWalk(detailUrl, u"重新登录后仍然打开登录页面"_s);
        return;
    }
    m_loginRetriedFor = detailUrl;
    // The login's success starts the timer again; the same page is fetched then. The login is the
    // run's own, whatever was logged in since.
    m_login.loginAccountName = m_owner.loginAccountName;
    m_login.loginStoredPassword = m_owner.loginStoredPassword;
    m_login.downloadMode = m_owner.side;
    m_login.resumeAfterLogin = 1;
    m_restartLogin();
}

QString OrderDownloadRun::checkAgainstSource(const HtmlDocument &document, QString &pageText)
{
    const auto [verdict, browserCharset] = judgeSource(document);
    if (!verdict.problem.isEmpty())
        return verdict.problem;
    if (!verdict.readAlike) {
        // The page names a charset its bytes are not in: read the bytes by their own.
        m_trace.addLineIfVisible(
            u"页面按 %1 读取 (浏览器按 %2 读取)"_s.arg(verdict.encoding, browserCharset));
        pageText = document.PageTextOf(verdict.text);
    }
    return {};
}

QString OrderDownloadRun::orderNumberOf(const QString &detailUrl) const
{
    for (const ListedOrder &listed : m_state.listedOrders) {
        if (listed.detailUrl == detailUrl && !listed.bizOrderId.isEmpty())
            return listed.bizOrderId;
    }
    return detailUrl;
}

void OrderDownloadRun::failWalk(const QString &detailUrl, const QString &problem)
{
    m_processor.traceFailure(problem);
    m_panel.hide();
    endWalkEarly(u"订单 %1: %2"_s.arg(orderNumberOf(detailUrl), problem));
}

void OrderDownloadRun::walkFinished()
{
    if (!storeReadOrders()) {
        endWalkEarly();
        return;
    }
    m_walking = false;
    m_readOrders.clear();
    m_keptRows.clear();
    finish(RunOutcome::Ending::Done, Notice::information(u"下载完成，请确认."_s));
    m_panel.hide();
    // The run is over: a list refresh is refused while a run is under way.
    setUnderWay(false);
    m_refreshList(m_owner.side);
}

void OrderDownloadRun::endWalkEarly(const QString &failure)
{
    m_timer.stop();
    if (!m_walking)
        return;
    m_walking = false;
    m_login.resumeAfterLogin = 0;
    m_loginRetriedFor.clear();
    const QString text = endedEarlyText(ordersRead(), m_state.totalToFetch, failure);
    if (!failure.isEmpty())
        finish(RunOutcome::Ending::Failed, Notice::error(text));
    else
        finish(cancelRequested() ? RunOutcome::Ending::Cancelled : RunOutcome::Ending::Failed,
               Notice::information(text));
    m_readOrders.clear();
    m_keptRows.clear();
}

void OrderDownloadRun::setUnderWay(bool underWay)
{
    m_underWay = underWay;
    m_panel.setRunUnderWay(u"download run"_s, underWay);
}

void OrderDownloadRun::onCancelled()
{
    // A tick under way ends the walk itself once its wait has returned.
    if (!m_underWay)
        endWalkEarly();
}
