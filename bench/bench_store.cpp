// Measures the store against the sqlite3 command-line shell on the same files, in the same run:
//  1. the sold list's refresh query for each association mode, read by the store as text and
//     as the sold list reads it, against the shell running the same query with its output
//     thrown away;
//  2. inserting bought orders one statement each, as the order download does, against the shell
//     running the same statements and against the shell's .import of the same rows.
// Each figure comes with its ratio to the shell's. Exits with 1 when the query plan of an
// association mode scans the bought table for each sold row.

#include "buildsettings.h"
#include "ordergenerator.h"
#include "sqltext.h"
#include "store.h"
#include "storequery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
    QString shell;
    QString workFolder; // kept after the run; a temporary folder when empty
};

[[noreturn]] void fail(const QString &message)
{
    QTextStream(stderr) << "bench_store: " << message << Qt::endl;
    std::exit(2);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs `script` in the sqlite3 shell on `database`; returns its standard output.
QString runShell(const Options &options, const QString &database, const QString &script)
{
    QProcess shell;
    shell.start(options.shell, {u"-batch"_s, database});
    if (!shell.waitForStarted())
        fail(u"cannot start "_s + options.shell);
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    const QString errors = QString::fromUtf8(shell.readAllStandardError());
    if (shell.exitCode() != 0 || !errors.isEmpty())
        fail(u"sqlite3 shell failed: "_s + errors);
    return QString::fromUtf8(shell.readAllStandardOutput());
}

void writeCsv(const QString &path, const QList<GeneratedOrder> &orders)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(u"cannot write "_s + path);
    QTextStream stream(&file);
    qint64 uniqid = 0;
    for (const GeneratedOrder &order : orders)
        stream << CsvLine(++uniqid, order) << '\n';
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

// Reads every row the way the sold list fills its rows; returns the number of rows.
int readLikeSoldList(StoreQuery &query, std::vector<QStringList> &rows)
{
    rows.clear();
    const int count = query.FieldCount();
    for (; !query.AtEnd(); query.NextRow()) {
        const auto dateText = [&query](const QString &name) {
            return query.FieldIsNull(name) ? QString() : DateTimeText(query.FieldDateTime(name));
        };
        rows.push_back({query.FieldText(u"doctype"_s),
                        QString::number(query.FieldInteger(u"trade_status"_s)),
                        dateText(u"dealtime"_s), query.FieldText(u"bizOrderId"_s),
                        query.FieldAt(count - 4).text(), query.FieldMoney(u"real_price"_s).toText(),
                        query.FieldMoney(u"post_fee"_s).toText(), dateText(u"consign_time"_s),
                        query.FieldAt(count - 3).text(), query.FieldAt(count - 2).text(),
                        query.FieldAt(count - 1).text(), query.FieldText(u"addr"_s),
                        query.FieldText(u"receiver_name"_s), query.FieldText(u"receiver_mobile"_s),
                        query.FieldText(u"receiver_phone"_s), query.FieldText(u"seller_nick"_s),
                        query.FieldText(u"nick"_s), query.FieldText(u"uniqid"_s)});
    }
    return static_cast<int>(rows.size());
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
    if (options.shell.isEmpty())
        options.shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (options.shell.isEmpty())
        fail(u"the sqlite3 shell is not installed (Debian package sqlite3)"_s);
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

// Milliseconds of wall-clock time and of processor time (user and system) of a run. On a
// machine shared with other work the processor time is the steadier figure.
struct Timing
{
    double wall = 0;
    double cpu = 0;
};

double processCpuMilliseconds()
{
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The median timing of the runs after a first one that warms the cache.
template<typename Run>
Timing timeRuns(int repeats, Run run)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    QElapsedTimer timer;
    for (int i = 0; i <= repeats; ++i) {
        const double cpuStart = processCpuMilliseconds();
        timer.start();
        run();
        if (i > 0) {
            wall.push_back(timer.nsecsElapsed() / 1e6);
            cpu.push_back(processCpuMilliseconds() - cpuStart);
        }
    }
    return {median(wall), median(cpu)};
}

// The shell's own timing of the query with the store's page cache, output thrown away.
Timing shellQueryTiming(const Options &options, const QString &database, const QStringList &lines)
{
    QString script =
        u".output /dev/null\nPRAGMA cache_size=-%1;\n.timer on\n"_s.arg(Store::pageCacheKiB);
    for (int run = 0; run <= options.repeats; ++run)
        script += lines.join(u"\r\n"_s) + u";\n"_s;
    static const QRegularExpression runTime(
        u"Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+)"_s);
    std::vector<double> wall;
    std::vector<double> cpu;
    auto matches = runTime.globalMatch(runShell(options, database, script));
    if (matches.hasNext())
        matches.next(); // the warming run
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        wall.push_back(match.captured(1).toDouble() * 1000);
        cpu.push_back((match.captured(2).toDouble() + match.captured(3).toDouble()) * 1000);
    }
    if (wall.size() != static_cast<std::size_t>(options.repeats))
        fail(u"the shell reported no run times"_s);
    return {median(wall), median(cpu)};
}

// The sold list's refresh for each association mode on a database of all generated orders.
// Returns false when a plan scans the bought table for each sold row.
bool measureRefresh(const Options &options, const KeyMaterial &keys, const QString &folder,
                    const GeneratedOrders &orders, const QString &boughtCsv, const QString &soldCsv)
{
    Store::open(folder, keys).reset();
    const QString database = Store::databasePath(folder);
    runShell(options, database,
             u".import --csv "_s + boughtCsv + u" TB_Order_Source\n.import --csv "_s + soldCsv +
                 u" TB_Order_Object\n"_s);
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
        << "  text:  the store, every column read as text" << Qt::endl
        << "  list:  the store, read as the sold list fills its rows" << Qt::endl
        << "  mode     rows          shell           text  ratio           list  ratio" << Qt::endl;
    bool sound = true;
    QStringList plans;
    for (int mode = 0; mode <= 4; ++mode) {
        const QStringList lines = refreshLines(mode, orders);
        bool nestedScan = false;
        const QStringList plan = queryPlan(*store, lines, nestedScan);
        plans.append(u"  mode %1%2: "_s.arg(mode).arg(nestedScan ? u" NESTED SCAN"_s : QString()) +
                     plan.join(u" / "_s));
        sound = sound && (mode == 0 || !nestedScan);

        StoreQuery query(*store);
        for (const QString &line : lines)
            query.AddSqlLine(line);
        std::vector<QStringList> rows;
        int rowCount = 0;
        const Timing asText = timeRuns(options.repeats, [&] {
            query.OpenQuery();
            rowCount = readAllText(query, rows);
            query.CloseQuery();
        });
        const Timing asList = timeRuns(options.repeats, [&] {
            query.OpenQuery();
            rowCount = readLikeSoldList(query, rows);
            query.CloseQuery();
        });
        const Timing shell = shellQueryTiming(options, database, lines);
        out << QString::asprintf(
                   "  %4d %8d %6.0f (%5.0f) %6.0f (%5.0f) %6.2f %6.0f (%5.0f) %6.2f\n", mode,
                   rowCount, shell.cpu, shell.wall, asText.cpu, asText.wall, asText.cpu / shell.cpu,
                   asList.cpu, asList.wall, asList.cpu / shell.cpu)
            << Qt::flush;
    }
    out << Qt::endl << "Query plans:" << Qt::endl << plans.join(u'\n') << Qt::endl;
    return sound;
}

// Inserting bought orders one statement each, against the shell's .import of the same rows and
// against the shell running the same statements.
void measureInserts(const Options &options, const KeyMaterial &keys, const QString &workFolder,
                    const QList<GeneratedOrder> &orders)
{
    const QString csv = QDir(workFolder).filePath(u"insert.csv"_s);
    writeCsv(csv, orders);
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
        runShell(options, Store::databasePath(folder), script);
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
    const KeyMaterial keys(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
    std::optional<QTemporaryDir> temporary;
    if (options.workFolder.isEmpty())
        temporary.emplace();
    const QDir work(temporary ? temporary->path() : options.workFolder);
    if ((temporary && !temporary->isValid()) || !work.mkpath(u"."_s))
        fail(u"no work folder"_s);

    out << "SQLite library " << sqlite3_libversion() << ", shell "
        << runShell(options, u":memory:"_s, u"select sqlite_version();"_s).trimmed() << Qt::endl;
    const GeneratedOrders orders = GenerateOrders(options.rows);
    out << orders.sold.size() << " sold and " << orders.bought.size() << " bought orders, "
        << orders.firstDay << " to " << orders.lastDay << Qt::endl;
    const QString boughtCsv = work.filePath(u"bought.csv"_s);
    const QString soldCsv = work.filePath(u"sold.csv"_s);
    writeCsv(boughtCsv, orders.bought);
    writeCsv(soldCsv, orders.sold);

    const bool sound =
        measureRefresh(options, keys, work.filePath(u"refresh"_s), orders, boughtCsv, soldCsv);
    const qsizetype insertRows =
        options.insertRows < 0 ? orders.bought.size()
                               : std::min<qsizetype>(options.insertRows, orders.bought.size());
    measureInserts(options, keys, work.absolutePath(), orders.bought.mid(0, insertRows));

    if (!sound)
        out << "FAIL: an association mode scans the bought table for each sold row" << Qt::endl;
    return sound ? 0 : 1;
}
