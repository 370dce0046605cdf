// Measures the order lists against baselines measured in the same run, on one store of ten ranges
// of N sold and N bought orders spread over the days (N is --rows); a section takes the newest
// range, four or all ten of them by the filter's dates:
//  1. the sold list's full refresh (its first page, then the whole list read) into the model (no
//     window) for each association mode, and the bought list's for comparison, each against
//     opening the statement and stepping through its rows (the model fill is the difference) and
//     against the sqlite3 shell running it with its output thrown away;
//  2. the smart association's full refresh against mode 1's, and the normalising of one order's
//     match keys (what every stored order costs the download and the import), against reading it;
//  3. the sold full refresh with the refund column (orders in refund, purchases refunded or
//     closed) against the same refresh without it, with no association and by address;
//  4. the full refresh with the list shown in a view and painted afterwards, and a sort by the
//     amount column;
//  5. the first screen of the sold list shown (the refresh, which reads the first page, and a
//     paint) by address and smart, of N rows against 10 N rows, and the deferred count of the
//     rows for the total text, against the sqlite3 shell running the count's statements;
//  6. the full refresh of 4 N rows against N rows in every mode;
//  7. the resident memory of a program with the first screen of 10 N rows shown against N rows,
//     each measured by this bench run again as a child process (--memory-probe) that opens the
//     store, so that the orders generated here do not count.
// The goals (one range is N rows unless said): a sold list model fill of at most the bare query's
// time and the whole refresh within 1.2 times the shell on the same statement, in every mode; the
// smart full refresh at most 1.3 times mode 1's and under 0.9 s (a second with room); the keys of
// one order under 10 microseconds; the refund column within 1.1 times the refresh without it; the
// first screen under 100 ms at N and at 10 N rows and at most 1.5 times N's at 10 N, the total of
// 10 N rows within a second; the full refresh of 4 N rows at most 4.5 times N's in every mode; the
// memory with 10 N rows in view at most 1.5 times N's. Exits with 1 when one is missed.

#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/progresspanel.h"
#include "ordergenerator.h"
#include "sqliteshell.h"
#include "store/buildsettings.h"
#include "store/matchkeystore.h"
#include "store/sqltext.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "tablebenchoptions.h"
#include "textutil/matchkeys.h"
#include "views/orderlists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

[[noreturn]] void fail(const QString &message)
{
    FailBench(u"bench_listrefresh"_s, message);
}

double processorMilliseconds(const std::function<void()> &work)
{
    const std::clock_t start = std::clock();
    work();
    return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// The fastest of `repeats` runs of `baseline` and of `work`, taken in turns, in processor
// milliseconds. Processor time and the fastest run, taken in turns, so that other programs on a
// busy machine disturb both figures alike and as little as they can.
std::pair<double, double> fastestInTurns(int repeats, const std::function<void()> &baseline,
                                         const std::function<void()> &work)
{
    double fastestBaseline = std::numeric_limits<double>::max();
    double fastestWork = std::numeric_limits<double>::max();
    for (int i = 0; i < repeats; ++i) {
        fastestBaseline = std::min(fastestBaseline, processorMilliseconds(baseline));
        fastestWork = std::min(fastestWork, processorMilliseconds(work));
    }
    return {fastestBaseline, fastestWork};
}

void execute(StoreQuery &query, const QStringList &lines)
{
    query.ClearSql();
    for (const QString &line : lines)
        query.AddSqlLine(line);
    query.ExecuteStatement();
}

// Opens the statement and steps through every row without reading a value.
void bareQuery(StoreQuery &query, const BoundStatement &statement)
{
    query.ClearSql();
    for (const QString &line : statement.lines)
        query.AddSqlLine(line);
    query.BindTexts(statement.values);
    query.OpenQuery();
    for (; !query.AtEnd(); query.NextRow()) {
    }
    query.CloseQuery();
}

// The statement's lines with its values written in, for the shell, which takes no bound values.
// A refresh statement has no "?" but its placeholders.
QStringList withValuesWrittenIn(const BoundStatement &statement)
{
    QStringList lines = statement.lines;
    qsizetype next = 0;
    for (QString &line : lines) {
        for (qsizetype at = line.indexOf(u'?'); at >= 0; at = line.indexOf(u'?', at)) {
            const QString value = u'\'' + SqlQuote(statement.values.at(next++)) + u'\'';
            line.replace(at, 1, value);
            at += value.size();
        }
    }
    return lines;
}

QString milliseconds(double value)
{
    return QString::number(value, 'f', 1).rightJustified(8) + u" ms"_s;
}

QString ratioText(double value)
{
    return QString::number(value, 'f', 2) + u" x"_s;
}

// The filter of the newest `tenths` tenths of the days from `firstDay` to `lastDay`, every status.
PaneFilter rangeFilter(const QDate &firstDay, const QDate &lastDay, int tenths)
{
    PaneFilter filter;
    filter.statusTicked = {true, true, true, true, true};
    filter.endDate = lastDay;
    filter.startDate = lastDay.addDays(1 - firstDay.daysTo(lastDay) * tenths / 10);
    return filter;
}

// The first page of a list, then the rest of it.
void fullRefresh(OrderLists &lists, Side side)
{
    lists.RefreshData(side);
    if (!lists.readWholeList(side))
        fail(u"the list was not read whole"_s);
}

// Processes events until the deferred count of the list's rows has given its total text.
void waitForCount(OrderLists &lists, Side side)
{
    while (!lists.totalText(side).startsWith(u"当前显示: 共"_s)) {
        if (lists.totalText(side).contains(u"未能统计"_s))
            fail(u"the rows were not counted: "_s + lists.totalText(side));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The resident memory of this process, all of it and the part that maps no file (the heap, where
// the rows live), in KiB; none where the system does not tell (Linux's /proc does).
struct ResidentMemory
{
    qint64 totalKiB = 0;
    qint64 anonymousKiB = 0;
};

std::optional<ResidentMemory> residentMemory()
{
#ifdef Q_OS_LINUX
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<qint64> total;
    std::optional<qint64> anonymous;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.value(0) == "VmRSS:")
            total = fields.value(1).toLongLong();
        else if (fields.value(0) == "RssAnon:")
            anonymous = fields.value(1).toLongLong();
    }
    if (!total || !anonymous)
        return std::nullopt;
    return ResidentMemory{*total, *anonymous};
#else
    return std::nullopt;
#endif
}

// A view of a list as the window shows it.
void showList(QTreeView &view, OrderListModel *model)
{
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setModel(model);
    view.resize(1000, 600);
    view.show();
    QCoreApplication::processEvents();
}

// The child of the memory section: `folder` holds the store, the sold list of `account` from
// `firstDay` to `lastDay` is shown by address. Writes "screen" with the memory after the first
// screen is shown and counted, "whole" after the whole list is read, each with the rows in the
// model; or "not measured".
int memoryProbe(const QStringList &arguments)
{
    if (arguments.size() != 6)
        fail(u"usage: bench_listrefresh --memory-probe FOLDER FIRST-DAY LAST-DAY ACCOUNT"_s);
    if (!residentMemory()) {
        out << "not measured" << Qt::endl;
        return 0;
    }
    const BuildSettings settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    const std::unique_ptr<Store> store =
        Store::open(arguments.at(2), KeyMaterial(settings.keyParts));
    ProgressPanel progress;
    DebugTrace trace;
    RecordedPrompts prompts;
    LoginContext login;
    login.currentSellAccountShort = arguments.at(5);
    OrderLists lists(*store, progress, trace, prompts, login, u"http://127.0.0.1:9"_s);
    PaneFilter filter;
    filter.statusTicked = {true, true, true, true, true};
    filter.startDate = QDate::fromString(arguments.at(3), Qt::ISODate);
    filter.endDate = QDate::fromString(arguments.at(4), Qt::ISODate);
    lists.setFilterSource([&filter](Side) { return filter; });
    lists.setAssociationMode(ByAddress);
    QTreeView view;
    showList(view, lists.model(Side::Sold));

    const auto report = [&](const char *name) {
        view.repaint();
        QCoreApplication::processEvents();
        const std::optional<ResidentMemory> memory = residentMemory();
        if (!memory)
            fail(u"the resident memory could not be read"_s);
        out << name << ' ' << memory->totalKiB << ' ' << memory->anonymousKiB << ' '
            << lists.model(Side::Sold)->rowCount() << Qt::endl;
    };
    lists.RefreshData(Side::Sold);
    waitForCount(lists, Side::Sold);
    report("screen");
    if (!lists.readWholeList(Side::Sold))
        fail(u"the list was not read whole"_s);
    report("whole");
    return 0;
}

// What the memory probe reported of a range.
struct ProbedMemory
{
    bool measured = false;
    ResidentMemory screen;
    ResidentMemory whole;
    int screenRows = 0;
    int wholeRows = 0;
};

ProbedMemory probeMemory(const QString &folder, const PaneFilter &filter, const QString &account)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--memory-probe"_s, folder, filter.startDate.toString(Qt::ISODate),
                 filter.endDate.toString(Qt::ISODate), account});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        fail(u"the memory probe failed: "_s + child.errorString());
    ProbedMemory probed;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    if (lines.value(0) == "not measured")
        return probed;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        const bool screen = fields.value(0) == "screen";
        if (fields.size() != 4 || (!screen && fields.value(0) != "whole"))
            fail(u"the memory probe wrote "_s + QString::fromUtf8(line));
        (screen ? probed.screen : probed.whole) = {fields.at(1).toLongLong(),
                                                   fields.at(2).toLongLong()};
        (screen ? probed.screenRows : probed.wholeRows) = fields.at(3).toInt();
    }
    probed.measured = probed.screen.totalKiB > 0 && probed.whole.totalKiB > 0;
    if (!probed.measured)
        fail(u"the memory probe did not report both figures"_s);
    return probed;
}

QString mebibytes(qint64 kibibytes)
{
    return QString::number(static_cast<double>(kibibytes) / 1024.0, 'f', 1).rightJustified(8) +
           u" MiB"_s;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().value(1) == u"--memory-probe"_s)
        return memoryProbe(QCoreApplication::arguments());
    const TableBenchOptions options =
        ParseTableBenchOptions(u"bench_listrefresh"_s, QCoreApplication::arguments());

    const BuildSettings settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(u"no temporary folder"_s);
    const std::unique_ptr<Store> store =
        Store::open(folder.path() + u'/', KeyMaterial(settings.keyParts));
    QElapsedTimer clock;
    clock.start();
    GeneratedOrders orders = GenerateOrders(10 * options.rows);
    const double generated = clock.nsecsElapsed() / 1e6;
    clock.restart();
    StoreGeneratedOrders(*store, orders);
    const double stored = clock.nsecsElapsed() / 1e6;
    out << orders.sold.size() << " sold and " << orders.bought.size()
        << " bought orders generated in " << milliseconds(generated)
        << ", stored in one transaction in " << milliseconds(stored)
        << " (wall-clock); processor time below, fastest of " << options.repeats << " runs"
        << Qt::endl;
    // The rows went in without their match keys, as in a file of the version before them.
    const double fill = processorMilliseconds([&] { FillMatchKeys(*store); });
    const double keyedRows = static_cast<double>(orders.sold.size() + orders.bought.size());
    out << "match keys of the stored orders filled in " << milliseconds(fill) << ", "
        << QString::number(1000.0 * fill / keyedRows, 'f', 2) << " us a row" << Qt::endl;
    // Only the match keys' section needs orders of its own, as many as a range.
    const QList<GeneratedOrder> keyedOrders = orders.sold.mid(0, options.rows);
    const QDate firstDay = QDate::fromString(orders.firstDay, Qt::ISODate);
    const QDate lastDay = QDate::fromString(orders.lastDay, Qt::ISODate);

    ProgressPanel progress;
    DebugTrace trace;
    RecordedPrompts prompts;
    LoginContext login;
    login.currentSellAccountShort = orders.sellerAccount;
    login.currentBuyAccountShort = orders.bought.value(0).nick.value_or(QString());
    orders = {};
    OrderLists lists(*store, progress, trace, prompts, login, u"http://127.0.0.1:9"_s);
    PaneFilter filter = rangeFilter(firstDay, lastDay, 1);
    lists.setFilterSource([&filter](Side) { return filter; });
    StoreQuery query(*store);

    const SqliteShell shell;
    const QString database = Store::databasePath(folder.path());
    bool missed = false;
    out << "\nthe sections but 5 to 7 list the newest range, from "
        << filter.startDate.toString(Qt::ISODate) << " to " << filter.endDate.toString(Qt::ISODate)
        << Qt::endl;
    out << "\nfull refresh into the model   bare query   refresh    rows   fill/query       shell"
           "   refresh/shell"
        << Qt::endl;
    for (Side side : {Side::Sold, Side::Bought}) {
        const std::vector<AssociationMode> modes =
            side == Side::Sold
                ? std::vector<AssociationMode>{NoAssociation,       ByAddress,
                                               ByOrderNumbers,      ByReceiverMobileAndPhone,
                                               ByReceiverAndMobile, SmartMatch}
                : std::vector<AssociationMode>{NoAssociation};
        for (AssociationMode mode : modes) {
            lists.setAssociationMode(mode);
            const QString account =
                side == Side::Sold ? login.currentSellAccountShort : login.currentBuyAccountShort;
            const BoundStatement statement = BuildRefreshStatement(side, account, filter, mode);
            const auto [bare, refresh] = fastestInTurns(
                options.repeats, [&] { bareQuery(query, statement); },
                [&] { fullRefresh(lists, side); });
            const double ratio = (refresh - bare) / bare;
            // The shell lacks the store's alike_addresses: it runs the statement the server
            // gets, which leaves the pairs of a mobile to the program.
            const BoundStatement shellStatement =
                BuildRefreshStatement(side, account, filter, mode, true, StoreBackend::Postgresql);
            double byShell = std::numeric_limits<double>::max();
            for (const RunTiming &run :
                 shell.queryTimings(database, withValuesWrittenIn(shellStatement), options.repeats))
                byShell = std::min(byShell, run.cpu);
            // The goals are set for the sold list; the bought list is shown for comparison.
            missed = missed || (side == Side::Sold && (ratio > 1.0 || refresh / byShell > 1.2));
            const QString name = side == Side::Sold
                                     ? u"sold, association mode "_s + QString::number(mode)
                                     : u"bought"_s;
            out << "  " << name.leftJustified(28) << milliseconds(bare) << milliseconds(refresh)
                << QString::number(lists.model(side)->rowCount()).rightJustified(8)
                << QString::number(ratio, 'f', 2).rightJustified(10) << milliseconds(byShell)
                << QString::number(refresh / byShell, 'f', 2).rightJustified(12) << Qt::endl;
        }
    }

    // The smart association against the exact address join, in turns.
    const auto refreshInMode = [&](AssociationMode mode) {
        return [&lists, mode] {
            lists.setAssociationMode(mode);
            fullRefresh(lists, Side::Sold);
        };
    };
    const auto [byAddress, smart] =
        fastestInTurns(options.repeats, refreshInMode(ByAddress), refreshInMode(SmartMatch));
    const double smartRatio = smart / byAddress;
    const OrderListModel &soldModel = *lists.model(Side::Sold);
    const auto tickedRows = std::count_if(soldModel.rows().begin(), soldModel.rows().end(),
                                          [](const OrderRow &row) { return row.checked; });
    out << "\nsmart association, full refresh: " << milliseconds(smart) << " against mode 1's "
        << milliseconds(byAddress) << ", " << ratioText(smartRatio) << " (goal 1.3 x and 900 ms); "
        << soldModel.rowCount() << " rows, " << tickedRows << " ticked" << Qt::endl;
    missed = missed || smartRatio > 1.3 || smart > 900.0;

    // One order's keys against reading its texts: the copy of the four texts normalising starts
    // from.
    QStringList keys;
    const auto [copying, normalising] = fastestInTurns(
        options.repeats,
        [&] {
            qsizetype length = 0;
            for (const GeneratedOrder &order : keyedOrders) {
                const QString texts[] = {order.addr, order.receiverName, order.receiverMobile,
                                         order.receiverPhone};
                for (const QString &text : texts) {
                    QString copy = text;
                    copy.detach();
                    length += copy.size();
                }
            }
            keys = QStringList{QString::number(length)};
        },
        [&] {
            for (const GeneratedOrder &order : keyedOrders)
                keys = MatchKeyValues(order.addr, order.receiverName, order.receiverMobile,
                                      order.receiverPhone);
        });
    const double perOrder = 1000.0 * normalising / static_cast<double>(keyedOrders.size());
    out << "match keys of one order: " << QString::number(perOrder, 'f', 2) << " us (goal 10 us), "
        << QString::number(normalising / copying, 'f', 1) << " x copying its texts" << Qt::endl;
    missed = missed || perOrder > 10.0;

    // The refund column: one sold order in twenty in refund, one purchase in twenty-five refunded
    // and one in thirty closed, against the same refresh that reads no refunds, in turns.
    execute(query, {u"update TB_Order_Object set refund_state='退款中' where uniqid % 20 = 0"_s});
    execute(query, {u"update TB_Order_Source set refund_state='退款成功' where uniqid % 25 = 0"_s});
    execute(query, {u"update TB_Order_Source set trade_status=4 where uniqid % 30 = 0"_s});
    const auto refreshReadingRefunds = [&lists](bool read) {
        return [&lists, read] {
            lists.setRefundsRead(read);
            fullRefresh(lists, Side::Sold);
        };
    };
    out << Qt::endl;
    for (AssociationMode mode : {NoAssociation, ByAddress}) {
        lists.setAssociationMode(mode);
        const auto [without, with] = fastestInTurns(options.repeats, refreshReadingRefunds(false),
                                                    refreshReadingRefunds(true));
        const double refundRatio = with / without;
        out << "refund column, sold mode " << mode << ": " << milliseconds(with) << " against "
            << milliseconds(without) << " without it, " << ratioText(refundRatio) << " (goal 1.1 x)"
            << Qt::endl;
        missed = missed || refundRatio > 1.1;
    }
    lists.setRefundsRead(true);
    lists.setAssociationMode(NoAssociation);

    // From the store to a painted list: the view shows the model and paints after the refresh.
    QTreeView view;
    showList(view, lists.model(Side::Sold));
    lists.setAssociationMode(ByAddress);
    const BoundStatement soldStatement =
        BuildRefreshStatement(Side::Sold, login.currentSellAccountShort, filter, ByAddress);
    const auto [bare, painted] = fastestInTurns(
        options.repeats, [&] { bareQuery(query, soldStatement); },
        [&] {
            fullRefresh(lists, Side::Sold);
            view.repaint();
        });
    out << "\nfull refresh shown and painted, mode 1: " << milliseconds(painted) << ", "
        << QString::number(painted / bare, 'f', 2) << " x the bare query" << Qt::endl;

    OrderListModel &model = *lists.model(Side::Sold);
    const int amountColumn = OrderRow::Amount + 1;
    bool ascending = false;
    double sort = std::numeric_limits<double>::max();
    for (int i = 0; i < options.repeats; ++i) {
        sort = std::min(sort, processorMilliseconds([&] {
                            model.sortByColumn(amountColumn, ascending);
                            ascending = !ascending;
                        }));
    }
    out << "sort of " << model.rowCount() << " rows by amount, shown: " << milliseconds(sort)
        << ", " << QString::number(sort / bare, 'f', 2) << " x the bare query" << Qt::endl;

    // The first screen: the refresh reads the first page and the view paints it; the count of
    // the rows follows from the event loop. N rows against 10 N rows, in turns.
    const int ranges[] = {1, 10};
    out << "\nfirst screen of the sold list, shown and painted    N rows   10 N rows   ratio"
           "   (count of the rows after it: N, 10 N; the shell's count of 10 N)"
        << Qt::endl;
    for (AssociationMode mode : {ByAddress, SmartMatch}) {
        lists.setAssociationMode(mode);
        double screen[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        double count[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        QString totals[2];
        for (int i = 0; i < options.repeats; ++i) {
            for (int r = 0; r < 2; ++r) {
                filter = rangeFilter(firstDay, lastDay, ranges[r]);
                screen[r] = std::min(screen[r], processorMilliseconds([&] {
                                         lists.RefreshData(Side::Sold);
                                         view.repaint();
                                     }));
                count[r] = std::min(
                    count[r], processorMilliseconds([&] { waitForCount(lists, Side::Sold); }));
                totals[r] = lists.totalText(Side::Sold);
            }
        }
        const double screenRatio = screen[1] / screen[0];
        // The shell lacks the store's alike_addresses: it counts where it can run the statements.
        QString byShell = u"    (none)"_s;
        if (mode != SmartMatch) {
            double shellCount = 0;
            for (const BoundStatement &statement : BuildRowCountStatements(
                     Side::Sold, login.currentSellAccountShort, rangeFilter(firstDay, lastDay, 10),
                     mode, true, StoreBackend::Sqlite)) {
                double fastest = std::numeric_limits<double>::max();
                for (const RunTiming &run :
                     shell.queryTimings(database, withValuesWrittenIn(statement), options.repeats))
                    fastest = std::min(fastest, run.cpu);
                shellCount += fastest;
            }
            byShell = milliseconds(shellCount);
        }
        out << "  association mode " << mode << QString().leftJustified(14)
            << milliseconds(screen[0]) << milliseconds(screen[1])
            << QString::number(screenRatio, 'f', 2).rightJustified(8) << "   "
            << milliseconds(count[0]) << milliseconds(count[1]) << byShell << "  (" << totals[0]
            << ", " << totals[1] << ')' << Qt::endl;
        missed = missed || screen[0] > 100.0 || screen[1] > 100.0 || screenRatio > 1.5 ||
                 count[1] > 1000.0;
    }
    out << "  goal: under 100 ms and 10 N at most 1.5 x N; the total of 10 N within 1000 ms"
        << Qt::endl;
    view.setModel(nullptr);

    // Growth: the full refresh of 4 N rows against N rows, in turns, in every mode.
    out << "\nfull refresh, sold            N rows  4 N rows     rows N    rows 4 N   ratio"
        << Qt::endl;
    for (int mode = 0; mode < AssociationModeCount; ++mode) {
        lists.setAssociationMode(AssociationMode(mode));
        int rows[2] = {};
        const auto refreshRange = [&](int r, int tenths) {
            return [&, r, tenths] {
                filter = rangeFilter(firstDay, lastDay, tenths);
                fullRefresh(lists, Side::Sold);
                rows[r] = lists.model(Side::Sold)->rowCount();
            };
        };
        const auto [one, four] =
            fastestInTurns(options.repeats, refreshRange(0, 1), refreshRange(1, 4));
        const double growth = four / one;
        out << "  association mode " << mode << QString().leftJustified(8) << milliseconds(one)
            << milliseconds(four) << QString::number(rows[0]).rightJustified(11)
            << QString::number(rows[1]).rightJustified(12)
            << QString::number(growth, 'f', 2).rightJustified(8) << Qt::endl;
        missed = missed || growth > 4.5;
    }
    out << "  goal: 4 N at most 4.5 x N in every mode" << Qt::endl;

    // Memory: a program showing the first screen of each range, by address.
    out << "\nresident memory, first screen shown, mode 1     all of it   no file's (heap)   rows"
        << Qt::endl;
    ProbedMemory probed[2];
    for (int r = 0; r < 2; ++r) {
        probed[r] = probeMemory(folder.path() + u'/', rangeFilter(firstDay, lastDay, ranges[r]),
                                login.currentSellAccountShort);
        if (!probed[r].measured)
            break;
    }
    if (!probed[0].measured || !probed[1].measured) {
        out << "  not measured: this system does not tell a process's resident memory" << Qt::endl;
    } else {
        const QString names[] = {u"N rows"_s, u"10 N rows"_s};
        for (int r = 0; r < 2; ++r) {
            out << "  " << names[r].leftJustified(44) << mebibytes(probed[r].screen.totalKiB)
                << "  " << mebibytes(probed[r].screen.anonymousKiB)
                << QString::number(probed[r].screenRows).rightJustified(11) << Qt::endl;
        }
        const double totalRatio = static_cast<double>(probed[1].screen.totalKiB) /
                                  static_cast<double>(probed[0].screen.totalKiB);
        const double heapRatio = static_cast<double>(probed[1].screen.anonymousKiB) /
                                 static_cast<double>(probed[0].screen.anonymousKiB);
        out << "  ratio 10 N / N" << QString().leftJustified(30)
            << QString::number(totalRatio, 'f', 2).rightJustified(8) << " x"
            << QString::number(heapRatio, 'f', 2).rightJustified(12) << " x   (goal 1.5 x)"
            << Qt::endl;
        for (int r = 0; r < 2; ++r) {
            out << "  after the whole list was read, " << names[r].leftJustified(13)
                << mebibytes(probed[r].whole.totalKiB) << "  "
                << mebibytes(probed[r].whole.anonymousKiB)
                << QString::number(probed[r].wholeRows).rightJustified(11) << Qt::endl;
        }
        missed = missed || totalRatio > 1.5 || heapRatio > 1.5;
    }

    if (missed)
        out << "\nGOAL MISSED: see the figures above" << Qt::endl;
    return missed ? 1 : 0;
}
