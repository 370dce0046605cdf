// Measures the order import against the sqlite3 shell's .import of the same rows into the same
// table, in the same run, with the store's page cache:
//  1. into an empty store: the import (reading the GBK file, checking every line, deleting the
//     account's rows and inserting the file's in one transaction) against the shell reading the
//     same rows as UTF-8 CSV in table form;
//  2. as the seller sees it: the whole command on the bought pane of a store that holds N sold
//     orders and their purchases of the last 90 days, the lists' association by address, from the
//     command until both lists show their first screen and their totals again, against the
//     shell's .import of the same rows into a copy of the same store.
// Goal: at most twice the shell's time in both. Exits with 1 when one is missed.

#include "base/debugtrace.h"
#include "base/filedialog.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "exchange/csvformat.h"
#include "exchange/orderimport.h"
#include "ordergenerator.h"
#include "runtiming.h"
#include "sqliteshell.h"
#include "store/buildsettings.h"
#include "store/matchkeystore.h"
#include "store/sqltext.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "views/orderlists.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <cstdlib>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

constexpr double goalRatio = 2.0;

struct Options
{
    int rows = 100000;
    int repeats = 3;
    QString shell; // the sqlite3 on the PATH when empty
};

[[noreturn]] void fail(const QString &message)
{
    QTextStream(stderr) << "bench_import: " << message << Qt::endl;
    std::exit(2);
}

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const QString value = arguments.value(i + 1);
        bool isNumber = false;
        const int number = value.toInt(&isNumber);
        if (argument == u"--rows" && isNumber && number > 0)
            options.rows = number;
        else if (argument == u"--repeats" && isNumber && number > 0)
            options.repeats = number;
        else if (argument == u"--shell" && !value.isEmpty())
            options.shell = value;
        else
            fail(u"usage: bench_import [--rows N] [--repeats N] [--shell PATH]"_s);
        ++i;
    }
    return options;
}

// The nine import fields of a bought order.
QStringList importFields(const GeneratedOrder &order)
{
    return {order.bizOrderId,    order.bizOrderIdFk.value_or(QString()),
            order.logisticsType, order.logisticsCompany,
            order.logisticsId,   order.addr,
            order.receiverName,  order.receiverMobile,
            order.receiverPhone};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(u"cannot write "_s + path);
}

// The rows as the import stores them: the import's origin, owner, status and time, no prices and
// no seller. The shell cannot write a null, so the shipping time, which the import leaves null,
// holds the import time, a value of the same length.
QList<ColumnValues> shellRows(const QList<GeneratedOrder> &orders, const QString &account,
                              const QString &now, qint64 uniqidsBefore = 0)
{
    QList<ColumnValues> rows;
    qint64 uniqid = uniqidsBefore;
    for (GeneratedOrder order : orders) {
        order.doctype = 2;
        order.nick = account;
        order.tradeStatus = 1;
        order.dealtime = order.consignTime = now;
        order.realPrice.reset();
        order.postFee.reset();
        order.sellerNick.reset();
        rows.append(OrderColumnValues(++uniqid, order));
    }
    return rows;
}

QString countOf(Store &store)
{
    StoreQuery query(store);
    query.AddSqlLine(u"select count(*) from TB_Order_Source"_s);
    query.OpenQuery();
    return query.FieldAt(0).text();
}

double processorMilliseconds()
{
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Copies the database file of `from` (closed) into the data folder `to`.
void copyStore(const QString &from, const QString &to)
{
    QDir().mkpath(to + u"TBData"_s);
    QFile::remove(Store::databasePath(to));
    if (!QFile::copy(Store::databasePath(from), Store::databasePath(to)))
        fail(u"cannot copy the store"_s);
}

QString ratioLine(const char *name, double ratio)
{
    return QString::asprintf("  ratio %s %.2f (goal at most %.1f)\n", name, ratio, goalRatio);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());
    const SqliteShell shell(options.shell);
    const KeyMaterial keys(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
    QTemporaryDir work;
    if (!work.isValid())
        fail(u"no work folder"_s);

    // The seller's orders of the last 90 days; the import brings purchases of them again.
    const GeneratedOrders generated = GenerateOrders(options.rows, QDateTime::currentDateTime());
    const QList<GeneratedOrder> orders = generated.bought.mid(0, options.rows);
    const QString account = u"进货小号01"_s;
    const QString importPath = work.filePath(u"import.csv"_s);
    QStringList lines{
        u"订单号(买),订单号(卖),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s};
    for (const GeneratedOrder &order : orders)
        lines.append(CsvRecordLine(importFields(order)));
    writeFile(importPath, CsvFileBytes(lines));
    const QString shellPath = work.filePath(u"shell.csv"_s);
    const QString shellAfterPath = work.filePath(u"shell-after.csv"_s); // behind the store's rows
    {
        const QString folder = work.filePath(u"columns/"_s);
        Store::open(folder, keys).reset();
        const QString now = DateTimeText(QDateTime::currentDateTime());
        shell.writeImportFile(Store::databasePath(folder), u"TB_Order_Source"_s,
                              shellRows(orders, account, now), shellPath);
        shell.writeImportFile(Store::databasePath(folder), u"TB_Order_Source"_s,
                              shellRows(orders, account, now, generated.bought.size()),
                              shellAfterPath);
    }
    const QString filled = work.filePath(u"filled/"_s);
    {
        const std::unique_ptr<Store> store = Store::open(filled, keys);
        StoreGeneratedOrders(*store, generated);
        FillMatchKeys(*store);
    }
    out << "SQLite shell " << shell.run(u":memory:"_s, u"select sqlite_version();"_s).trimmed()
        << ", " << orders.size() << " rows, import file " << QFileInfo(importPath).size() / 1024
        << " KiB (GBK)" << Qt::endl;

    RecordedPrompts prompts([](const MessageRequest &request) {
        if (request.icon == MessageBox::Warning)
            fail(u"the import failed: "_s + request.text);
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    FileDialog::setAnswerer([&importPath](const FileRequest &) { return importPath; });
    LoginContext login;
    login.currentBuyAccount = login.currentBuyAccountShort = account;
    login.currentSellAccount = login.currentSellAccountShort = generated.sellerAccount;
    const auto shellImport = [&](const QString &folder, const QString &csv) {
        QElapsedTimer timer;
        timer.start();
        shell.run(Store::databasePath(folder),
                  u"PRAGMA cache_size=-%1;\n.import --csv %2 TB_Order_Source\n"_s.arg(
                      QString::number(Store::pageCacheKiB), csv));
        return RunTiming{timer.nsecsElapsed() / 1e6, 0};
    };

    // Runs taken in turns, each into a store of its own.
    std::vector<RunTiming> importRuns;
    std::vector<RunTiming> shellRuns;
    std::vector<RunTiming> commandRuns;
    std::vector<RunTiming> shellIntoFilledRuns;
    for (int run = 0; run < options.repeats; ++run) {
        const QString importFolder = work.filePath(u"import%1/"_s.arg(run));
        {
            const std::unique_ptr<Store> store = Store::open(importFolder, keys);
            ProgressPanel panel;
            DebugTrace trace;
            OrderImport import(*store, login, panel, trace, prompts, {});
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = processorMilliseconds();
            import.ImportData(Side::Bought, OrderImport::Replace);
            importRuns.push_back({timer.nsecsElapsed() / 1e6, processorMilliseconds() - cpuStart});
            if (countOf(*store) != QString::number(orders.size()))
                fail(u"the import stored "_s + countOf(*store) + u" rows"_s);
        }

        const QString shellFolder = work.filePath(u"shell%1/"_s.arg(run));
        Store::open(shellFolder, keys).reset();
        shellRuns.push_back(shellImport(shellFolder, shellPath));
        if (countOf(*Store::open(shellFolder, keys)) != QString::number(orders.size()))
            fail(u"the shell did not import every row"_s);

        // The whole command in the window's way: the import, then both lists refreshed and shown.
        const QString commandFolder = work.filePath(u"command%1/"_s.arg(run));
        copyStore(filled, commandFolder);
        {
            const std::unique_ptr<Store> store = Store::open(commandFolder, keys);
            // The program checks the file once its first screen shows, long before the import.
            bool checked = false;
            store->startDeferredCheck(&app,
                                      [&checked](const StoreCheckResult &) { checked = true; });
            while (!checked)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ProgressPanel panel;
            DebugTrace trace;
            OrderLists lists(*store, panel, trace, prompts, login, u"http://127.0.0.1:9"_s);
            PaneFilter filter;
            filter.statusTicked = {true, true, true, true, true};
            filter.startDate = QDate::currentDate().addDays(-7);
            filter.endDate = QDate::currentDate();
            lists.setFilterSource([&filter](Side) { return filter; });
            lists.setAssociationMode(ByAddress);
            QTreeView views[2];
            for (Side side : {Side::Bought, Side::Sold}) {
                QTreeView &view = views[SideNumber(side)];
                view.setUniformRowHeights(true);
                view.setModel(lists.model(side));
                view.resize(1000, 300);
                view.show();
                lists.RefreshData(side);
            }
            const auto shown = [&lists] {
                return lists.totalText(Side::Bought).startsWith(u"当前显示: 共"_s) &&
                       lists.totalText(Side::Sold).startsWith(u"当前显示: 共"_s);
            };
            while (!shown())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            OrderImport import(*store, login, panel, trace, prompts,
                               [&lists](Side side) { lists.RefreshData(side); });
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = processorMilliseconds();
            import.ImportData(Side::Bought, OrderImport::Append);
            while (!shown())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (QTreeView &view : views)
                view.repaint();
            commandRuns.push_back({timer.nsecsElapsed() / 1e6, processorMilliseconds() - cpuStart});
        }
        const QString shellIntoFilled = work.filePath(u"shellfilled%1/"_s.arg(run));
        copyStore(filled, shellIntoFilled);
        shellIntoFilledRuns.push_back(shellImport(shellIntoFilled, shellAfterPath));
        if (countOf(*Store::open(shellIntoFilled, keys)) !=
            QString::number(generated.bought.size() + orders.size()))
            fail(u"the shell did not add every row"_s);
    }

    const RunTiming byImport = MedianOf(importRuns);
    const RunTiming byShell = MedianOf(shellRuns);
    const RunTiming byCommand = MedianOf(commandRuns);
    const RunTiming byShellIntoFilled = MedianOf(shellIntoFilledRuns);
    const double rows = static_cast<double>(orders.size());
    const double ratio = byImport.wall / byShell.wall;
    const double commandRatio = byCommand.wall / byShellIntoFilled.wall;
    out << Qt::endl
        << "Import " << orders.size() << " rows into an empty table, median of " << options.repeats
        << " runs (wall-clock time):" << Qt::endl
        << QString::asprintf("  %-34s %8.0f rows/s %8.0f ms\n", "sqlite3 shell .import",
                             rows / (byShell.wall / 1000), byShell.wall)
        << QString::asprintf("  %-34s %8.0f rows/s %8.0f ms (processor %.0f ms)\n",
                             "import command (GBK file, checked)", rows / (byImport.wall / 1000),
                             byImport.wall, byImport.cpu)
        << ratioLine("import/shell", ratio) << Qt::endl
        << "The same rows added on the bought pane of a store of " << generated.sold.size()
        << " sold and " << generated.bought.size() << " bought orders:" << Qt::endl
        << QString::asprintf("  %-34s %8.0f ms\n", "sqlite3 shell .import", byShellIntoFilled.wall)
        << QString::asprintf("  %-34s %8.0f ms (processor %.0f ms)\n",
                             "command to both lists shown", byCommand.wall, byCommand.cpu)
        << ratioLine("command/shell", commandRatio);
    if (ratio > goalRatio || commandRatio > goalRatio) {
        out << "GOAL MISSED: the import took more than " << goalRatio << " times the shell's"
            << Qt::endl;
        return 1;
    }
    return 0;
}
