// Measures the program's start: the built program started, its first screen shown (the start-up has
// filled the account boxes and read the first page of both lists; an operator script's first step
// runs then) and the program ended by that step, with a store of N orders a side against one of
// 10 N (N is --rows), the orders of the 90 days up to today as a seller collects them, each pane
// showing its week. Runs taken in turns, the median of --repeats each. Goal: the start with 10 N
// at most 1.5 times the start with N. Shown beside it: the start with 10 N after an end that was
// not clean (the store's open marker left behind), when the file is read whole before the first
// screen. Exits with 1 when the goal is missed.

#include "ordergenerator.h"
#include "runtiming.h"
#include "store/matchkeystore.h"
#include "store/store.h"
#include "support/programfolder.h"
#include "tablebenchoptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

constexpr double goalRatio = 1.5;

[[noreturn]] void fail(const QString &message)
{
    FailBench(u"bench_startup"_s, message);
}

// A program folder of its own with the built program and a store of `soldCount` sold orders and
// the purchases that supplied them; started once, so that the installation's key is made.
std::unique_ptr<TestProgramFolder> preparedFolder(int soldCount)
{
    auto folder = std::make_unique<TestProgramFolder>();
    if (!folder->isValid() || !folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s))
        fail(u"cannot make a program folder"_s);
    QFile script(folder->filePath(u"quit.script"_s));
    QFile screen(folder->filePath(u"screen.json"_s));
    if (!script.open(QIODevice::WriteOnly) || !screen.open(QIODevice::WriteOnly))
        fail(u"cannot write the script"_s);
    script.write("quit\n");
    screen.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1366, "height": 768,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    {
        const std::unique_ptr<Store> store = folder->openStore();
        StoreGeneratedOrders(*store, GenerateOrders(soldCount, QDateTime::currentDateTime()));
        FillMatchKeys(*store);
    }
    return folder;
}

// The wall-clock milliseconds from starting the program in `folder` to its end.
double timedStart(const TestProgramFolder &folder)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s,
                       u"offscreen:configfile="_s + folder.filePath(u"screen.json"_s));
    environment.insert(u"DORRIK_LOOPBACK_ONLY"_s, u"1"_s);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    program.start(folder.filePath(u"dorrik"_s), {u"--script"_s, folder.filePath(u"quit.script"_s)});
    if (!program.waitForFinished(600000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0)
        fail(u"the program did not start and end: "_s + QString::fromUtf8(program.readAll()));
    return double(clock.nsecsElapsed()) / 1e6;
}

QString milliseconds(double value)
{
    return QString::number(value, 'f', 0).rightJustified(8) + u" ms"_s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const TableBenchOptions options =
        ParseTableBenchOptions(u"bench_startup"_s, QCoreApplication::arguments());
    const int sizes[] = {options.rows, 10 * options.rows};
    std::unique_ptr<TestProgramFolder> folders[2];
    for (int s = 0; s < 2; ++s) {
        folders[s] = preparedFolder(sizes[s]);
        static_cast<void>(timedStart(*folders[s])); // the first start makes the key
    }
    std::vector<RunTiming> starts[2];
    for (int i = 0; i < options.repeats; ++i) {
        for (int s = 0; s < 2; ++s)
            starts[s].push_back({timedStart(*folders[s]), 0});
    }
    // A program that was killed leaves its marker: the next start reads the file whole first.
    QFile marker(Store::openMarkerPath(Store::databasePath(folders[1]->path())));
    if (!marker.open(QIODevice::WriteOnly))
        fail(u"cannot leave the open marker"_s);
    marker.close();
    const double afterCrash = timedStart(*folders[1]);

    const double small = MedianOf(starts[0]).wall;
    const double large = MedianOf(starts[1]).wall;
    const double ratio = large / small;
    out << "start, first screen and end of the program, median of " << options.repeats
        << " runs in turns (wall-clock)" << Qt::endl
        << "  " << QString::number(sizes[0]).rightJustified(8) << " orders a side "
        << milliseconds(small) << Qt::endl
        << "  " << QString::number(sizes[1]).rightJustified(8) << " orders a side "
        << milliseconds(large)
        << QString::asprintf("   ratio %.2f (goal at most %.1f)", ratio, goalRatio) << Qt::endl
        << "  " << QString::number(sizes[1]).rightJustified(8) << " orders a side "
        << milliseconds(afterCrash) << "   after an end that was not clean (read whole first)"
        << Qt::endl;
    if (ratio > goalRatio) {
        out << "GOAL MISSED: the start grows with the store" << Qt::endl;
        return 1;
    }
    return 0;
}
