// Measures the store against the sqlite3 command-line shell on the same files, in the same run:
//  1. the sold list's refresh query for each association mode run by the store (every row read
//     and held, and again with every value converted to text), against the shell running the
//     same query with its output thrown away (the list's own refresh is in bench_listrefresh);
//     goal: the store's query at most 1.2 times the shell's and under one second;
//  2. inserting bought orders one statement each, as the order download does, against the shell
//     running the same statements and against the shell's .import of the same rows.
// Each figure comes with its ratio to the shell's. Exits with 1 when the query plan of an
// association mode scans the bought table for each sold row or the refresh goal is missed.

#include "ordergenerator.h"
#include "sqliteshell.h"
#include "store/buildsettings.h"
#include "store/sqltext.h"
#include "store/store.h"
#include "store/storequery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

struct Options
{
    int rows = 100000;
    int insertRows = -1; // all bought orders
    int repeats = 5;
    QString shell;      // the sqlite3 on the PATH when empty
    QString workFolder; // kept after the run; a temporary folder when empty
};

[[noreturn]] void fail(const QString &message)
{
    QTextStream(stderr) << "bench_store: " << message << Qt::endl;
    std::exit(2);
}

// Writes `orders` for the shell's .import into `table` of `database`.
void writeCsv(const SqliteShell &shell, const QString &database, const QString &table,
              const QString &path, const QList<GeneratedOrder> &orders)
{
    QList<ColumnValues> rows;
    rows.reserve(orders.size());
    qint64 uniqid = 0;
    for (const GeneratedOrder &order : orders)
        rows.append(OrderColumnValues(++uniqid, order));
    shell.writeImportFile(database, table, rows, path);
}

QString firstValue(Store &store, const QString &sql)
{
    StoreQuery query(store);
    query.AddSqlLine(sql);
    query.OpenQuery();
    return query.FieldAt(0).text();
}

// The sold list's refresh query: every status box ticked, no keyword, the whole date range.
QStringList refreshLines(int mode, const GeneratedOrders &orders)
{
    static const QStringList conditions{
        QString(),
        u"a.addr=b.addr"_s,
        u"a.bizOrderId=b.bizOrderId_fk"_s,
        u"a.receiver_name=b.receiver_name and a.receiver_mobile=b.receiver_mobile and "
        "a.receiver_phone=b.receiver_phone"_s,
        u"a.receiver_name=b.receiver_name and a.receiver_mobile=b.receiver_mobile"_s,
    };
    QStringList lines{u"select"_s, u"a.doctype,a.nick,a.trade_status,a.dealtime"_s,
                      u",a.bizOrderId,a.real_price,a.post_fee"_s, u",a.consign_time"_s,
                      u",a.addr,a.receiver_name,a.receiver_mobile,a.receiver_phone, "
                      "a.seller_nick,a.uniqid"_s};
    const QString side = mode == 0 ? u"a"_s : u"b"_s;
    for (const QString &column :
         {u"bizOrderId_fk"_s, u"logistics_type"_s, u"logistics_company"_s, u"logistics_id"_s})
        lines.append(u',' + side + u'.' + column);
    lines.append(u"from TB_Order_Object a"_s);
    if (mode != 0)
        lines << u"left join TB_Order_Source b"_s << u"on "_s + conditions[mode];
    lines << u"where a.seller_nick='"_s + SqlQuote(orders.sellerAccount) + u'\''
          << u"and a.trade_status in (-1,1,2,3,4,5)"_s
          << u"and a.dealtime between '"_s + orders.firstDay + u" 00:00:00' and '"_s +
                 orders.lastDay + u" 23:59:59'"_s
          << u"order by a.dealtime desc"_s;
    return lines;
}

// The query plan's lines; `nestedScan` tells whether the bought table is scanned whole.
QStringList queryPlan(Store &store, const QStringList &lines, bool &nestedScan)
{
    StoreQuery query(store);
    query.AddSqlLine(u"EXPLAIN QUERY PLAN"_s);
    for (const QString &line : lines)
        query.AddSqlLine(line);
    query.OpenQuery();
    QStringList plan;
    nestedScan = false;
    static const QRegularExpression scanOfBought(u"^SCAN b\\b|AUTOMATIC"_s);
    for (; !query.AtEnd(); query.NextRow()) {
        const QString detail = query.FieldText(u"detail"_s);
        plan.append(detail);
        nestedScan = nestedScan || scanOfBought.match(detail).hasMatch();
    }
    return plan;
}

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QString value = arguments.value(i + 1);
        if (argument == u"--rows")
            options.rows = value.toInt();
        else if (argument == u"--insert-rows")
            options.insertRows = value.toInt();
        else if (argument == u"--repeats")
            options.repeats = value.toInt();
        else if (argument == u"--work-folder")
            options.workFolder = value;
        else if (argument == u"--shell")
            options.shell = value;
        else
            fail(
                u"usage: bench_store [--rows N] [--insert-rows N] [--repeats N] [--shell PATH] [--work-folder PATH]"_s);
        ++i;
    }
    if (options.rows < 10 || options.repeats < 1)
        fail(u"--rows must be at least 10 and --repeats at least 1"_s);
    return options;
}

// Reads every column of every row as text; returns the number of rows.
int readAllText(StoreQuery &query, std::vector<QStringList> &rows)
{
    rows.clear();
    const int count = query.FieldCount();
    for (; !query.AtEnd(); query.NextRow()) {
        QStringList row;
        row.reserve(count);
        for (int column = 0; column < count; ++column)
            row.append(query.FieldAt(column).text());
        rows.push_back(std::move(row));
    }
    return static_cast<int>(rows.size());
}

double processCpuMilliseconds()
{
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The median timing of the runs after a first one that warms the cache.
template<typename Run>
RunTiming timeRuns(int repeats, Run run)
{
    std::vector<RunTiming> runs;
    QElapsedTimer timer;
    for (int i = 0; i <= repeats; ++i) {
        const double cpuStart = processCpuMilliseconds();
        timer.start();
        run();
        if (i > 0)
            runs.push_back({timer.nsecsElapsed() / 1e6, processCpuMilliseconds() - cpuStart});
    }
    return MedianOf(runs);
}

struct RefreshVerdict
{
    bool nestedScan = false; // a plan scans the bought table for each sold row
    bool goalMissed = false;
};

// Opens the statement and steps through every row without reading a value; the store holds the
// whole result.
int readNothing(StoreQuery &query)
{
    for (; !query.AtEnd(); query.NextRow()) {
    }
    return query.RowCount();
}

// The sold list's refresh for each association mode on a database of all generated orders.
RefreshVerdict measureRefresh(const Options &options, const SqliteShell &shell,
                              const KeyMaterial &keys, const QString &folder,
                              const GeneratedOrders &orders, const QString &boughtCsv,
                              const QString &soldCsv)
{
    Store::open(folder, keys).reset();
    const QString database = Store::databasePath(folder);
    writeCsv(shell, database, u"TB_Order_Source"_s, boughtCsv, orders.bought);
    writeCsv(shell, database, u"TB_Order_Object"_s, soldCsv, orders.sold);
    shell.run(database, u".import --csv "_s + boughtCsv + u" TB_Order_Source\n.import --csv "_s +
                            soldCsv + u" TB_Order_Object\n"_s);
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<Store> store = Store::open(folder, keys);
    out << Qt::endl
        << QString::asprintf(
               "Open with quick check: %.0f ms (%s sold, %s bought rows)\n",
               timer.nsecsElapsed() / 1e6,
               qPrintable(firstValue(*store, u"select count(*) from TB_Order_Object"_s)),
               qPrintable(firstValue(*store, u"select count(*) from TB_Order_Source"_s)));

    out << Qt::endl
        << "Sold list refresh, every row of the account, median of " << options.repeats
        << " runs, milliseconds of processor time (wall-clock time):" << Qt::endl
        << "  shell: the sqlite3 shell with the same page cache, output to /dev/null" << Qt::endl
        << "  store: the store runs the query and holds every row" << Qt::endl
        << "  text:  the same, and every value read as text" << Qt::endl
        << "  mode     rows          shell          store  ratio           text  ratio" << Qt::endl;
    RefreshVerdict verdict;
    QStringList plans;
    for (int mode = 0; mode <= 4; ++mode) {
        const QStringList lines = refreshLines(mode, orders);
        bool nestedScan = false;
        const QStringList plan = queryPlan(*store, lines, nestedScan);
        plans.append(u"  mode %1%2: "_s.arg(mode).arg(nestedScan ? u" NESTED SCAN"_s : QString()) +
                     plan.join(u" / "_s));
        verdict.nestedScan = verdict.nestedScan || (mode != 0 && nestedScan);

        StoreQuery query(*store);
        for (const QString &line : lines)
            query.AddSqlLine(line);
        std::vector<QStringList> rows;
        int rowCount = 0;
        const RunTiming held = timeRuns(options.repeats, [&] {
            query.OpenQuery();
            rowCount = readNothing(query);
            query.CloseQuery();
        });
        const RunTiming asText = timeRuns(options.repeats, [&] {
            query.OpenQuery();
            rowCount = readAllText(query, rows);
            query.CloseQuery();
        });
        const RunTiming byShell = MedianOf(shell.queryTimings(database, lines, options.repeats));
        out << QString::asprintf(
                   "  %4d %8d %6.0f (%5.0f) %6.0f (%5.0f) %6.2f %6.0f (%5.0f) %6.2f\n", mode,
                   rowCount, byShell.cpu, byShell.wall, held.cpu, held.wall, held.cpu / byShell.cpu,
                   asText.cpu, asText.wall, asText.cpu / byShell.cpu)
            << Qt::flush;
        verdict.goalMissed = verdict.goalMissed ||
                             (mode != 0 && (held.cpu > 1.2 * byShell.cpu || held.wall >= 1000));
    }
    out << Qt::endl << "Query plans:" << Qt::endl << plans.join(u'\n') << Qt::endl;
    return verdict;
}

// Inserting bought orders one statement each, against the shell's .import of the same rows and
// against the shell running the same statements.
void measureInserts(const SqliteShell &shell, const KeyMaterial &keys, const QString &workFolder,
                    const QList<GeneratedOrder> &orders)
{
    const QString csv = QDir(workFolder).filePath(u"insert.csv"_s);
    {
        const QString folder = workFolder + u"/columns"_s;
        Store::open(folder, keys).reset();
        writeCsv(shell, Store::databasePath(folder), u"TB_Order_Source"_s, csv, orders);
    }
    QStringList statements;
    for (const GeneratedOrder &order : orders)
        statements.append(InsertStatementLines(u"TB_Order_Source"_s, order).join(u"\r\n"_s));

    QElapsedTimer timer;
    double storeSeconds = 0;
    {
        const std::unique_ptr<Store> store = Store::open(workFolder + u"/store"_s, keys);
        StoreQuery query(*store);
        timer.start();
        for (const GeneratedOrder &order : orders) {
            query.ClearSql();
            for (const QString &line : InsertStatementLines(u"TB_Order_Source"_s, order))
                query.AddSqlLine(line);
            query.ExecuteStatement();
        }
        storeSeconds = timer.nsecsElapsed() / 1e9;
    }
    const auto shellSeconds = [&](const QString &folder, const QString &script) {
        Store::open(folder, keys).reset();
        QElapsedTimer shellTimer;
        shellTimer.start();
        shell.run(Store::databasePath(folder), script);
        return shellTimer.nsecsElapsed() / 1e9;
    };
    const double importSeconds = shellSeconds(workFolder + u"/import"_s,
                                              u".import --csv "_s + csv + u" TB_Order_Source\n"_s);
    const double statementSeconds =
        shellSeconds(workFolder + u"/statements"_s,
                     u"PRAGMA synchronous=FULL;\n"_s + statements.join(u";\n"_s) + u";\n"_s);

    const double rows = static_cast<double>(orders.size());
    const auto line = [&](const char *what, double seconds, const char *note) {
        out << QString::asprintf("  %-28s %8.0f rows/s %8.1f s   store/this %6.2f  %s\n", what,
                                 rows / seconds, seconds, storeSeconds / seconds, note)
            << Qt::flush;
    };
    out << Qt::endl
        << "Insert " << orders.size() << " bought orders (WAL, synchronous=FULL):" << Qt::endl;
    line("store, one statement each", storeSeconds, "each commit flushed to disk");
    line("shell, the same statements", statementSeconds, "each commit flushed to disk");
    line("shell .import", importSeconds, "one transaction");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());
    const SqliteShell shell(options.shell);
    const KeyMaterial keys(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
    std::optional<QTemporaryDir> temporary;
    if (options.workFolder.isEmpty())
        temporary.emplace();
    const QDir work(temporary ? temporary->path() : options.workFolder);
    if ((temporary && !temporary->isValid()) || !work.mkpath(u"."_s))
        fail(u"no work folder"_s);

    out << "SQLite library " << sqlite3_libversion() << ", shell "
        << shell.run(u":memory:"_s, u"select sqlite_version();"_s).trimmed() << Qt::endl;
    const GeneratedOrders orders = GenerateOrders(options.rows);
    out << orders.sold.size() << " sold and " << orders.bought.size() << " bought orders, "
        << orders.firstDay << " to " << orders.lastDay << Qt::endl;
    const QString boughtCsv = work.filePath(u"bought.csv"_s);
    const QString soldCsv = work.filePath(u"sold.csv"_s);

    const RefreshVerdict refresh = measureRefresh(options, shell, keys, work.filePath(u"refresh"_s),
                                                  orders, boughtCsv, soldCsv);
    const qsizetype insertRows =
        options.insertRows < 0 ? orders.bought.size()
                               : std::min<qsizetype>(options.insertRows, orders.bought.size());
    measureInserts(shell, keys, work.absolutePath(), orders.bought.mid(0, insertRows));

    if (refresh.nestedScan)
        out << "FAIL: an association mode scans the bought table for each sold row" << Qt::endl;
    if (refresh.goalMissed)
        out << "GOAL MISSED: the store's refresh query took more than 1.2 times the shell's or a "
               "second"
            << Qt::endl;
    return refresh.nestedScan || refresh.goalMissed ? 1 : 0;
}
