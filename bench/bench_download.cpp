// Measures the order download:
//  1. the detail page parser on a page of each layout padded to the size of a real detail page
//     (about 150 KB of page text), against a plain scan that only looks for the same markers in
//     the same text; goal: at most 3 times the scan. The store step that follows the parse is
//     timed on its own (one committed insert);
//  2. a full download run of N orders (200 unless --orders says otherwise) from the in-process
//     marketplace simulator through the real browser engine, given as the time per order beyond
//     the fixed pause before each page is read and the walk timer's tick; goal: under 200 ms;
//  3. the requests of that full run to the marketplace, whose pages forbid keeping them ("Cache-
//     Control: no-store"), against the pages it read, as the simulator counts them: goal one
//     request per detail page and per list page;
//  4. a second download of the same range, which reads only the detail pages of new and changed
//     orders, against that full run: with nothing changed (goal: no detail page read, and done
//     within 1.5 times the full run's list pages) and with 10 orders changed (goal: exactly those
//     10 detail pages read); reported as detail pages read and wall time.
// Exits with 1 when a goal is missed.

#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/progresspanel.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"
#include "download/detailparser.h"
#include "download/detailprocessor.h"
#include "download/orderdownloadrun.h"
#include "marketplace.h"
#include "marketsimulator.h"
#include "orderarea.h"
#include "store/buildsettings.h"
#include "store/ordertable.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
volatile qsizetype sink = 0; // keeps the measured work from being optimised away

constexpr qsizetype paddedPageSize = 150 * 1024;
constexpr double parseGoalRatio = 3.0;
constexpr double perOrderGoalMs = 200.0;
constexpr double unchangedGoalRatio = 1.5; // of the full run's list pages
constexpr int changedOrders = 10;

QString pageFile(const QString &name)
{
    QFile file(QStringLiteral(DOWNLOAD_PAGES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing page %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// The page with navigation-like markup before and after its own, up to the padded size.
QString padded(const QString &page)
{
    QString filler;
    for (int i = 0; filler.size() < (paddedPageSize - page.size()) / 2; ++i)
        filler +=
            u"<DIV class=nav-item><A href=\"http://www.taobao.com/market/c.php?spm=a1z09.%1\">"
            u"类目%1</A><SPAN class=count>%2</SPAN></DIV>\n"_s.arg(i)
                .arg(i * 7);
    QString result = page;
    result.insert(result.indexOf(u"<BODY>"_s) + 6, filler);
    result.insert(result.lastIndexOf(u"</BODY>"_s), filler);
    return result;
}

// The markers each layout's rules look for in the whole page.
const QStringList boughtMarkers{u"<A class=user-nick"_s,
                                u"<LI class=\" current \">"_s,
                                u"<SPAN class=state>卖家发货</SPAN>"_s,
                                u"<DIV class=logistics-list>"_s,
                                u"<DIV class=tabs-panels>"_s,
                                u"<DIV class=contact-info>"_s,
                                u"<!-- end order-info -->"_s,
                                u"<TBODY class=order>"_s,
                                u"<BR>实付款： <STRONG>"_s,
                                u"<LI>(快递 : "_s,
                                u"<P class=post-type>("_s,
                                u"title=天猫tmall.com"_s,
                                u"此程序无法显示网页"_s};
const QStringList soldMarkers{u"<SPAN class=nickname>"_s,
                              u"<STRONG>当前订单状态：<SPAN class=wait>"_s,
                              u"<SPAN class=state>卖家发货</SPAN>"_s,
                              u"<TABLE class=\"simple-list logistics-info\">"_s,
                              u"<A class=user-nick"_s,
                              u"<DIV class=misc-info>"_s,
                              u"<TBODY class=order>"_s,
                              u"<BR>实收款： <STRONG>"_s,
                              u"<P class=post-type>("_s,
                              u"title=天猫tmall.com"_s,
                              u"此程序无法显示网页"_s};
const QStringList mallMarkers{u"class=\"j_UserNick sn-user-nick\" title="_s,
                              u"class=short-dd-nick title="_s,
                              u"<DD class=imfor-title>"_s,
                              u"<TD class=trade-dropdown-title>发货时间：</TD>"_s,
                              u"<SPAN>物流：</SPAN>"_s,
                              u"class=address-detail data-show-address=\"false\">"_s,
                              u"<LI class=\"table-list separate-top\">"_s,
                              u"<TD class=header-content-logistics>"_s,
                              u"title=天猫tmall.com"_s,
                              u"此程序无法显示网页"_s};

template<typename Work>
double medianMicroseconds(int repeats, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

BuildSettings loopbackSettings(const QString &origin)
{
    BuildSettings settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    settings.marketplaceLoginHost = settings.marketplaceMemberHost = origin;
    settings.marketplaceTradeHost = settings.mallTradeHost = origin;
    settings.marketplaceArchiveHost = settings.marketplaceBuyerUnitHost = origin;
    settings.mallDomain = u"tmall.com"_s;
    return settings;
}

bool benchParser(Store &store, DebugTrace &trace, ProgressPanel &panel, Prompts &prompts)
{
    struct Layout
    {
        const char *name;
        QString file;
        Side mode;
        const QStringList &markers;
    };
    const Layout layouts[]{
        {"marketplace, bought", u"marketplace_bought.txt"_s, Side::Bought, boughtMarkers},
        {"marketplace, sold", u"marketplace_sold.txt"_s, Side::Sold, soldMarkers},
        {"mall", u"mall_bought.txt"_s, Side::Bought, mallMarkers},
    };
    const QString mallMarker = MallLayoutMarker(u"tmall.com"_s);
    bool met = true;
    out << "Detail page parser, pages padded to " << paddedPageSize / 1024 << " KB of text\n";
    for (const Layout &layout : layouts) {
        const QString page = padded(pageFile(layout.file));
        const double scan = medianMicroseconds(201, [&] {
            for (const QString &marker : layout.markers)
                sink = sink + page.indexOf(marker);
        });
        const double parse = medianMicroseconds(201, [&] {
            const OrderRecord order = ParseOrderDetail(page, layout.mode, mallMarker).order;
            sink = sink + OrderSummaryLine(order).size();
        });
        StoreQuery query(store);
        DetailPageProcessor processor(query, panel, trace, prompts, mallMarker);
        // As the run takes a page: read and checked, then its row inserted.
        const double processed = medianMicroseconds(21, [&] {
            const DetailPageProcessor::Reading reading = processor.ReadOrderPage(page, layout.mode);
            if (reading.outcome != DetailOutcome::Read)
                qFatal("the page was not read");
            InsertOrderRow(query, layout.mode, reading.row);
        });
        const double ratio = parse / scan;
        met = met && ratio <= parseGoalRatio;
        out << QString::asprintf("  %-20s scan %8.1f us  parse %8.1f us  ratio %5.2f (goal <= %.0f)"
                                 "  with the insert %8.1f us\n",
                                 layout.name, scan, parse, ratio, parseGoalRatio, processed);
    }
    return met;
}

constexpr int firstOrderNumber = 700000000;

// Shipped orders of buyer01, each with its shipping time and waybill: a stored row of one is
// current as long as the order stays shipped.
MarketData shippedOrders(int count)
{
    MarketData data;
    data.accounts = {{u"buyer01"_s, u"secret-1"_s, u"buyer01"_s, SimAccount::Kind::Buy, false}};
    const MarketData generated = MarketData::generated();
    for (int i = 0; i < count; ++i) {
        SimOrder order = generated.orders.at(i % generated.orders.size());
        order.bizOrderId = QString::number(firstOrderNumber + i);
        order.buyerNick = u"buyer01"_s;
        order.status = 1;
        order.dealTime = QDateTime(QDate(2024, 3, 1), QTime(0, 0)).addSecs(qint64(i) * 600);
        order.consignTime = order.dealTime.addSecs(3600);
        if (order.logisticsId.isEmpty() || order.logisticsId == u"—"_s)
            order.logisticsId = u"YT"_s + order.bizOrderId;
        data.orders.append(order);
    }
    return data;
}

// The pages of `paths` the marketplace served and the requests it had for them.
struct PageRequests
{
    int pages = 0;
    int requests = 0;

    [[nodiscard]] double perPage() const { return pages == 0 ? 0.0 : double(requests) / pages; }
};

PageRequests requestsFor(const Marketplace &marketplace, const QStringList &paths)
{
    PageRequests counted;
    const QHash<QString, int> counts = marketplace.requestCounts();
    for (auto page = counts.cbegin(); page != counts.cend(); ++page) {
        if (!paths.contains(page.key().section(u'?', 0, 0)))
            continue;
        ++counted.pages;
        counted.requests += page.value();
    }
    return counted;
}

struct RunFigures
{
    double listMs = 0; // the start: the list pages, and for a run with nothing to read, the store
    double walkMs = 0; // the detail walk
    int detailPages = 0;

    [[nodiscard]] double wallMs() const { return listMs + walkMs; }
};

// One download of buyer01's shipped and completed orders of 2024, timed until it has stored them.
RunFigures timedRun(OrderDownloadRun &run, const bool &finished, ProgressPanel &panel,
                    MarketSimulator &simulator, bool fullDownload)
{
    DownloadPaneInput pane;
    pane.begin = QDate(2024, 1, 1);
    pane.end = QDate(2024, 12, 31);
    pane.boxes = {true, false, false, false, true};
    pane.fullDownload = fullDownload;
    const int pagesBefore = simulator.marketplace().orders().detailPagesServed();
    RunFigures figures;
    QElapsedTimer clock;
    clock.start();
    const OrderDownloadRun::StartResult started = run.start(Side::Bought, pane);
    figures.listMs = double(clock.elapsed());
    if (started != OrderDownloadRun::StartResult::Walking &&
        started != OrderDownloadRun::StartResult::Finished)
        qFatal("the run did not start its walk");
    while (!finished && panel.isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!finished)
        qFatal("the walk stopped before its end");
    figures.walkMs = double(clock.elapsed()) - figures.listMs;
    figures.detailPages = simulator.marketplace().orders().detailPagesServed() - pagesBefore;
    return figures;
}

bool benchDownload(int orderCount, Store &store, DebugTrace &trace, ProgressPanel &panel,
                   Prompts &prompts)
{
    MarketSimulator simulator;
    if (simulator.listen() == 0)
        qFatal("the simulator cannot listen");
    simulator.marketplace().setInitialData(shippedOrders(orderCount));
    simulator.marketplace().orders().settings().pageSize = 20;
    simulator.marketplace().setNoStore(true);
    const BuildSettings settings = loopbackSettings(simulator.origin());

    BrowserProfile profile(BrowserOptions{.loopbackOnly = true});
    WebBrowser listBrowser(profile, panel, trace, u"_WebBrowserSource"_s);
    WebBrowser detailBrowser(profile, panel, trace, u"_WebBrowserGet"_s);
    detailBrowser.Navigate2(simulator.origin() + u"/member/login.jhtml"_s,
                            "TPL_username=buyer01&TPL_password=secret-1");
    detailBrowser.WaitForDocument();

    LoginContext login;
    login.currentBuyAccount = login.currentBuyAccountShort = u"buyer01"_s;
    QTimer timer;
    timer.setInterval(100);
    bool finished = false;
    OrderDownloadRun run(
        listBrowser, detailBrowser, store, panel, trace, prompts, login, settings, timer,
        [] { qFatal("the session expired during the benchmark"); },
        [&finished](Side) { finished = true; });
    QObject::connect(&timer, &QTimer::timeout, &run, &OrderDownloadRun::readNextDetailPage);

    const RunFigures full = timedRun(run, finished, panel, simulator, true);
    const PageRequests details =
        requestsFor(simulator.marketplace(), {QString::fromLatin1(OrderArea::detailPath),
                                              QString::fromLatin1(OrderArea::mallDetailPath)});
    const PageRequests listPages =
        requestsFor(simulator.marketplace(), {QString::fromLatin1(OrderArea::boughtListPath)});
    StoreQuery count(store);
    count.AddSqlLine(
        u"select count(*) from TB_Order_Source where bizOrderId between '%1' and '%2'"_s
            .arg(firstOrderNumber)
            .arg(firstOrderNumber + orderCount - 1));
    count.OpenQuery();
    if (count.FieldAt(0).text().toInt() != orderCount)
        qFatal("the download stored %s of %d orders", qPrintable(count.FieldAt(0).text()),
               orderCount);
    const double fixedMs = OrderDownloadRun::detailPauseMs + timer.interval();
    const double perOrder = full.walkMs / orderCount - fixedMs;
    out << "Download run of " << orderCount << " orders from the simulator\n"
        << QString::asprintf("  collecting the links %8.0f ms; walk %8.0f ms, %6.1f ms per order "
                             "beyond the fixed %.0f ms (goal < %.0f ms)\n",
                             full.listMs, full.walkMs, perOrder, fixedMs, perOrderGoalMs);
    const bool requestsMet =
        details.perPage() <= 1.0 && listPages.perPage() <= 1.0 && details.pages == orderCount;
    out << "Requests of the full run, the pages served \"Cache-Control: no-store\"\n"
        << QString::asprintf("  %5d detail pages in %5d requests, %4.2f per page\n"
                             "  %5d list pages   in %5d requests, %4.2f per page"
                             " (goal: 1 per page) -> %s\n",
                             details.pages, details.requests, details.perPage(), listPages.pages,
                             listPages.requests, listPages.perPage(),
                             requestsMet ? "met" : "MISSED");

    finished = false;
    const RunFigures unchanged = timedRun(run, finished, panel, simulator, false);
    // Completed since: still listed, but their stored rows say shipped.
    const int changed = std::min(changedOrders, orderCount);
    for (int i = 0; i < changed; ++i)
        simulator.marketplace().data().orders[qsizetype(i) * orderCount / changed].status = 5;
    finished = false;
    const RunFigures someChanged = timedRun(run, finished, panel, simulator, false);

    const auto line = [&full](const char *name, const RunFigures &figures) {
        return QString::asprintf("  %-22s %4d detail pages  wall %8.0f ms  %5.3f of the full run"
                                 "  %5.2f of its list pages\n",
                                 name, figures.detailPages, figures.wallMs(),
                                 figures.wallMs() / full.wallMs(), figures.wallMs() / full.listMs);
    };
    const bool unchangedMet =
        unchanged.detailPages == 0 && unchanged.wallMs() <= unchangedGoalRatio * full.listMs;
    const bool changedMet = someChanged.detailPages == changed;
    const QByteArray changedName = u"%1 changed"_s.arg(changed).toLatin1();
    out << "Second download of the same range against the full one\n"
        << line("full", full) << line("unchanged", unchanged)
        << QString::asprintf("    goal: no detail page, within %.1f of the full run's list pages"
                             " -> %s\n",
                             unchangedGoalRatio, unchangedMet ? "met" : "MISSED")
        << line(changedName.constData(), someChanged)
        << QString::asprintf("    goal: exactly %d detail pages -> %s\n", changed,
                             changedMet ? "met" : "MISSED");
    return perOrder < perOrderGoalMs && requestsMet && unchangedMet && changedMet;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype ordersAt = arguments.indexOf(u"--orders"_s);
    const int orderCount = ordersAt > 0 ? arguments.value(ordersAt + 1).toInt() : 200;
    const bool parserOnly = arguments.contains(u"--parser-only"_s);

    RecordedPrompts prompts([](const MessageRequest &request) {
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    QTemporaryDir folder;
    const BuildSettings settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    const std::unique_ptr<Store> store =
        Store::open(folder.path() + u'/', KeyMaterial(settings.keyParts));
    DebugTrace trace;
    ProgressPanel panel;

    bool met = benchParser(*store, trace, panel, prompts);
    if (!parserOnly)
        met = benchDownload(std::max(orderCount, 1), *store, trace, panel, prompts) && met;
    out.flush();
    return met ? 0 : 1;
}
