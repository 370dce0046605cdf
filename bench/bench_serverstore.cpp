// Measures the store on a PostgreSQL server against the embedded SQLite store, in the same run and
// on the same machine: a private server (initdb into a temporary folder, on a Unix socket) and a
// database file, filled with the same orders.
//  1. the sold list's full refresh (its first page, then the whole list read) into the model for
//     each association mode, 100,000 sold and 100,000 bought orders by default;
//  2. the import command of a 100,000-row file of bought orders into an empty table.
// Wall-clock time, the fastest of a few runs: the server does its part in its own processes.
// Goal: each server refresh under 1.5 s and within 3 times the file's; the server's import within
// 1.5 times the file's. Exits with 1 when missed.

#include "base/debugtrace.h"
#include "base/filedialog.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "exchange/csvformat.h"
#include "exchange/orderimport.h"
#include "ordergenerator.h"
#include "runtiming.h"
#include "store/buildsettings.h"
#include "store/matchkeystore.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "support/testserver.h"
#include "tablebenchoptions.h"
#include "views/orderlists.h"
#include "views/refreshstatement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

constexpr double goalMilliseconds = 1500;
constexpr double goalRatio = 3.0;
constexpr double importGoalRatio = 1.5;

[[noreturn]] void fail(const QString &message)
{
    FailBench(u"bench_serverstore"_s, message);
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
    // The rows went in without their match keys; the smart association needs them.
    FillMatchKeys(store);
    // The server plans with statistics its background worker gathers after a large change.
    if (store.backend() == StoreBackend::Postgresql)
        execute(query, {u"ANALYZE"_s});
}

QString countOf(Store &store, const QString &table)
{
    StoreQuery query(store);
    query.AddSqlLine(u"select count(*) from "_s + table);
    query.OpenQuery();
    return query.FieldAt(0).text();
}

QString milliseconds(double value)
{
    return QString::number(value, 'f', 0).rightJustified(8) + u" ms"_s;
}

std::unique_ptr<Store> openStore(StoreBackend backend, const QString &folder,
                                 const KeyMaterial &keys)
{
    if (backend == StoreBackend::Sqlite)
        return Store::open(folder, keys);
    return Store::openServer(TestServer::instance()->createDatabase());
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TableBenchOptions options =
        ParseTableBenchOptions(u"bench_serverstore"_s, QCoreApplication::arguments());
    const KeyMaterial keys(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
    // Durable like the file, which flushes every commit.
    TestServer::setDurable(true);
    if (!TestServer::instance())
        fail(u"no PostgreSQL server: "_s + TestServer::error());
    QTemporaryDir work;
    if (!work.isValid())
        fail(u"no work folder"_s);

    const GeneratedOrders orders = GenerateOrders(options.rows);
    const StoreBackend backends[] = {StoreBackend::Sqlite, StoreBackend::Postgresql};
    std::unique_ptr<Store> stores[2];
    for (int i = 0; i < 2; ++i) {
        stores[i] = openStore(backends[i], work.filePath(u"refresh%1/"_s.arg(i)), keys);
        fillStore(*stores[i], orders);
    }
    out << orders.sold.size() << " sold and " << orders.bought.size()
        << " bought orders; wall-clock time, fastest of " << options.repeats << " runs" << Qt::endl;

    ProgressPanel progress;
    DebugTrace trace;
    RecordedPrompts prompts;
    LoginContext login;
    login.currentSellAccountShort = orders.sellerAccount;
    PaneFilter filter;
    filter.statusTicked = {true, true, true, true, true};
    filter.startDate = QDate::fromString(orders.firstDay, u"yyyy-MM-dd"_s);
    filter.endDate = QDate::fromString(orders.lastDay, u"yyyy-MM-dd"_s);
    bool missed = false;
    out << "\nsold list full refresh        SQLite  PostgreSQL      rows   server/file" << Qt::endl;
    for (int mode = 0; mode < AssociationModeCount; ++mode) {
        double times[2] = {};
        int rows[2] = {};
        for (int i = 0; i < 2; ++i) {
            OrderLists lists(*stores[i], progress, trace, prompts, login, u"http://127.0.0.1:9"_s);
            lists.setFilterSource([&filter](Side) { return filter; });
            lists.setAssociationMode(AssociationMode(mode));
            times[i] = FastestMilliseconds(options.repeats, [&] {
                lists.RefreshData(Side::Sold);
                if (!lists.readWholeList(Side::Sold))
                    fail(u"the list was not read whole"_s);
            });
            rows[i] = lists.model(Side::Sold)->rowCount();
        }
        if (rows[0] != rows[1])
            fail(u"the two stores listed %1 and %2 rows"_s.arg(rows[0]).arg(rows[1]));
        const double ratio = times[1] / times[0];
        missed = missed || times[1] > goalMilliseconds || ratio > goalRatio;
        out << "  " << QString(u"association mode "_s + QString::number(mode)).leftJustified(24)
            << milliseconds(times[0]) << milliseconds(times[1]) << "  "
            << QString::number(rows[1]).rightJustified(8)
            << QString::number(ratio, 'f', 2).rightJustified(12) << Qt::endl;
    }
    for (std::unique_ptr<Store> &store : stores)
        store.reset();

    // The import of one file into an empty table of each store.
    const QList<GeneratedOrder> bought = orders.bought.mid(0, options.rows);
    QStringList lines{
        u"订单号(买),订单号(卖),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s};
    for (const GeneratedOrder &order : bought)
        lines.append(CsvRecordLine({order.bizOrderId, order.bizOrderIdFk.value_or(QString()),
                                    order.logisticsType, order.logisticsCompany, order.logisticsId,
                                    order.addr, order.receiverName, order.receiverMobile,
                                    order.receiverPhone}));
    const QString importPath = work.filePath(u"import.csv"_s);
    QFile file(importPath);
    const QByteArray bytes = CsvFileBytes(lines);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(u"cannot write "_s + importPath);
    file.close();
    prompts.setAnswerer([](const MessageRequest &request) {
        if (request.icon == MessageBox::Warning)
            fail(u"the import failed: "_s + request.text);
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    FileDialog::setAnswerer([&importPath](const FileRequest &) { return importPath; });
    LoginContext importLogin;
    importLogin.currentBuyAccount = u"进货小号01"_s;
    double importTimes[2] = {std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::max()};
    for (int run = 0; run < options.repeats; ++run) {
        for (int i = 0; i < 2; ++i) {
            const std::unique_ptr<Store> store =
                openStore(backends[i], work.filePath(u"import%1-%2/"_s.arg(i).arg(run)), keys);
            ProgressPanel panel;
            OrderImport import(*store, importLogin, panel, trace, prompts, {});
            QElapsedTimer timer;
            timer.start();
            import.ImportData(Side::Bought, OrderImport::Replace);
            importTimes[i] = std::min(importTimes[i], timer.nsecsElapsed() / 1e6);
            if (countOf(*store, u"TB_Order_Source"_s) != QString::number(bought.size()))
                fail(u"the import stored "_s + countOf(*store, u"TB_Order_Source"_s) + u" rows"_s);
        }
    }
    const double importRatio = importTimes[1] / importTimes[0];
    out << "\nimport of " << bought.size() << " rows          " << milliseconds(importTimes[0])
        << milliseconds(importTimes[1]) << "            " << QString::number(importRatio, 'f', 2)
        << Qt::endl;

    if (missed)
        out << "\nGOAL MISSED: a server refresh took over " << goalMilliseconds << " ms or over "
            << goalRatio << " times the file's" << Qt::endl;
    if (importRatio > importGoalRatio)
        out << "\nGOAL MISSED: the server's import took over " << importGoalRatio
            << " times the file's" << Qt::endl;
    return missed || importRatio > importGoalRatio ? 1 : 0;
}
