// Measures the order list refresh against two baselines of the same statement, in the same run:
//  1. the sold list's refresh into the model (no window) for each association mode, and the
//     bought list's for comparison, each against opening the statement and stepping through its
//     rows (the model fill is the difference) and against the sqlite3 shell running it with its
//     output thrown away;
//  2. the same refresh with the list shown in a view and painted afterwards;
//  3. sorting the sold list by the amount column;
//  4. the smart association's refresh against mode 1's, and the normalising of one order's match
//     keys (what every stored order costs the download and the import), against reading it;
//  5. the sold refresh with the refund column (orders in refund, purchases refunded or closed)
//     against the same refresh without it, with no association and by address.
// The goals: a sold list model fill of at most the bare query's time (the store's query against the
// shell's is bench_store's goal); the smart refresh at most 1.5 times mode 1's and under a second;
// the keys of one order under 10 microseconds; the refund column within 1.1 times the refresh
// without it. Exits with 1 when one is missed.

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
#include "tablebenchoptions.h"
#include "textutil/matchkeys.h"
#include "views/orderlists.h"

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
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

void fillStore(Store &store, const GeneratedOrders &orders)
{
    StoreQuery query(store);
    execute(query, {u"BEGIN"_s});
    for (const GeneratedOrder &order : orders.sold)
        execute(query, InsertStatementLines(u"TB_Order_Object"_s, order));
    for (const GeneratedOrder &order : orders.bought)
        execute(query, InsertStatementLines(u"TB_Order_Source"_s, order));
    execute(query, {u"COMMIT"_s});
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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TableBenchOptions options =
        ParseTableBenchOptions(u"bench_listrefresh"_s, QCoreApplication::arguments());

    const BuildSettings settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(u"no temporary folder"_s);
    const std::unique_ptr<Store> store =
        Store::open(folder.path() + u'/', KeyMaterial(settings.keyParts));
    const GeneratedOrders orders = GenerateOrders(options.rows);
    fillStore(*store, orders);
    out << orders.sold.size() << " sold and " << orders.bought.size()
        << " bought orders; processor time, fastest of " << options.repeats << " runs" << Qt::endl;
    // The rows went in without their match keys, as in a file of the version before them.
    const double fill = processorMilliseconds([&] { FillMatchKeys(*store); });
    const double keyedRows = static_cast<double>(orders.sold.size() + orders.bought.size());
    out << "match keys of the stored orders filled in " << milliseconds(fill) << ", "
        << QString::number(1000.0 * fill / keyedRows, 'f', 2) << " us a row" << Qt::endl;

    ProgressPanel progress;
    DebugTrace trace;
    LoginContext login;
    login.currentSellAccountShort = orders.sellerAccount;
    login.currentBuyAccountShort = orders.bought.value(0).nick;
    OrderLists lists(*store, progress, trace, login, u"http://127.0.0.1:9"_s);
    PaneFilter filter;
    filter.statusTicked = {true, true, true, true, true};
    filter.startDate = QDate::fromString(orders.firstDay, u"yyyy-MM-dd"_s);
    filter.endDate = QDate::fromString(orders.lastDay, u"yyyy-MM-dd"_s);
    lists.setFilterSource([&filter](Side) { return filter; });
    StoreQuery query(*store);

    const SqliteShell shell;
    const QString database = Store::databasePath(folder.path());
    bool missed = false;
    out << "\nrefresh into the model        bare query   refresh    rows   fill/query       shell"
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
                [&] { lists.RefreshData(side); });
            const double ratio = (refresh - bare) / bare;
            // The shell lacks the store's alike_addresses: it runs the statement the server
            // gets, which leaves the pairs of a mobile to the program.
            const BoundStatement shellStatement =
                BuildRefreshStatement(side, account, filter, mode, true, StoreBackend::Postgresql);
            double byShell = std::numeric_limits<double>::max();
            for (const RunTiming &run :
                 shell.queryTimings(database, withValuesWrittenIn(shellStatement), options.repeats))
                byShell = std::min(byShell, run.cpu);
            // The goal is set for the sold list; the bought list is shown for comparison. The smart
            // association decides after its query, so its goal is the one below.
            missed = missed || (side == Side::Sold && mode != SmartMatch && ratio > 1.0);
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
            lists.RefreshData(Side::Sold);
        };
    };
    const auto [byAddress, smart] =
        fastestInTurns(options.repeats, refreshInMode(ByAddress), refreshInMode(SmartMatch));
    const double smartRatio = smart / byAddress;
    const OrderListModel &soldModel = *lists.model(Side::Sold);
    const auto tickedRows = std::count_if(soldModel.rows().begin(), soldModel.rows().end(),
                                          [](const OrderRow &row) { return row.checked; });
    out << "\nsmart association: " << milliseconds(smart) << " against mode 1's "
        << milliseconds(byAddress) << ", " << QString::number(smartRatio, 'f', 2)
        << " x (goal 1.5 x and 1000 ms); " << soldModel.rowCount() << " rows, " << tickedRows
        << " ticked" << Qt::endl;
    missed = missed || smartRatio > 1.5 || smart > 1000.0;

    // One order's keys against reading its texts: the copy of the four texts normalising starts
    // from.
    QStringList keys;
    const auto [copying, normalising] = fastestInTurns(
        options.repeats,
        [&] {
            qsizetype length = 0;
            for (const GeneratedOrder &order : orders.sold) {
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
            for (const GeneratedOrder &order : orders.sold)
                keys = MatchKeyValues(order.addr, order.receiverName, order.receiverMobile,
                                      order.receiverPhone);
        });
    const double perOrder = 1000.0 * normalising / static_cast<double>(orders.sold.size());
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
            lists.RefreshData(Side::Sold);
        };
    };
    out << Qt::endl;
    for (AssociationMode mode : {NoAssociation, ByAddress}) {
        lists.setAssociationMode(mode);
        const auto [without, with] = fastestInTurns(options.repeats, refreshReadingRefunds(false),
                                                    refreshReadingRefunds(true));
        const double refundRatio = with / without;
        out << "refund column, sold mode " << mode << ": " << milliseconds(with) << " against "
            << milliseconds(without) << " without it, " << QString::number(refundRatio, 'f', 2)
            << " x (goal 1.1 x)" << Qt::endl;
        missed = missed || refundRatio > 1.1;
    }
    lists.setRefundsRead(true);
    lists.setAssociationMode(NoAssociation);

    // From the store to a painted list: the view shows the model and paints after the refresh.
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setModel(lists.model(Side::Sold));
    view.resize(1000, 600);
    view.show();
    QCoreApplication::processEvents();
    lists.setAssociationMode(ByAddress);
    const BoundStatement soldStatement =
        BuildRefreshStatement(Side::Sold, login.currentSellAccountShort, filter, ByAddress);
    const auto [bare, painted] = fastestInTurns(
        options.repeats, [&] { bareQuery(query, soldStatement); },
        [&] {
            lists.RefreshData(Side::Sold);
            view.repaint();
        });
    out << "\nrefresh shown and painted, mode 1: " << milliseconds(painted) << ", "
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

    if (missed)
        out << "\nGOAL MISSED: see the figures above" << Qt::endl;
    return missed ? 1 : 0;
}
