// Measures the couriers' waybill rules:
//  1. the waybill check of a sold list refresh: N rows that could ship (--rows, 100,000), each
//     checked against its courier's patterns from the shipped couriers.json (ApplyWaybillRules).
//     Most waybills fit; one in ten is typed with blanks, dashes or full-width digits, one in ten
//     is wrong (a digit missing, another courier's number, a letter O) and one in ten belongs to
//     a company without rules. Goal: under 100 ms for the whole list. As a baseline of the same
//     run, normalising the rows' waybills alone.
//  2. loading a rules file of C couriers (--couriers, 1,000), each with two names, two patterns
//     and their samples, every check of a load included. Goal: under 100 ms. As a baseline of the
//     same run, reading the file's JSON and compiling each courier's patterns once.
// Processor time, median of --repeats runs (5). Exits with 1 when a goal is missed, with 2 when the
// rules or the check come out wrong.

#include "orders/shipmentgate.h"
#include "runtiming.h"
#include "textutil/courierrules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

constexpr double checkGoalMs = 100.0;
constexpr double loadGoalMs = 100.0;

struct Options
{
    int rows = 100'000;
    int couriers = 1'000;
    int repeats = 5;
};

[[noreturn]] void fail(const QString &message)
{
    QTextStream(stderr) << "bench_waybills: " << message << Qt::endl;
    std::exit(2);
}

Options parseOptions(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i < argc; i += 2) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        bool isNumber = false;
        const int number = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]).toInt(&isNumber) : 0;
        if (!isNumber || number <= 0)
            fail(u"usage: bench_waybills [--rows N] [--couriers N] [--repeats N]"_s);
        if (argument == u"--rows")
            options.rows = number;
        else if (argument == u"--couriers")
            options.couriers = number;
        else if (argument == u"--repeats")
            options.repeats = number;
        else
            fail(u"usage: bench_waybills [--rows N] [--couriers N] [--repeats N]"_s);
    }
    return options;
}

double processorMilliseconds()
{
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Order i's company and waybill, as suppliers type them.
std::pair<QString, QString> shipmentOf(int i)
{
    const QString digits = u"%1"_s.arg(i, 11, 10, QChar(u'0'));
    switch (i % 10) {
    case 0:
        return {u"中通快递"_s, u"75 "_s + digits.left(4) + u'-' + digits.mid(4) + u"1"_s};
    case 1:
        return {u"中通快递"_s, u"75"_s + digits}; // a digit missing
    case 2:
        return {u"中通快递"_s, u"YT1"_s + digits + u"1"_s}; // 圆通's number
    case 3:
        return {u"天天快递"_s, u"TT"_s + digits};
    case 4:
        return {u"圆通速递"_s, u"YT1"_s + digits + u"1"_s};
    case 5:
        return {u"韵达快递"_s, u"43"_s + digits};
    case 6:
        return {u"申通快递"_s, u"77"_s + digits};
    case 7:
        return {u"顺丰速运"_s, u"SF1"_s + digits + u"1"_s};
    case 8:
        return {u"极兔速递"_s, u"JT1"_s + digits + u"1"_s};
    default:
        return {u"中通快递"_s, u"78"_s + digits + u"1"_s};
    }
}

std::vector<OrderRow> makeRows(int rowCount)
{
    std::vector<OrderRow> rows(static_cast<std::size_t>(rowCount));
    for (int i = 0; i < rowCount; ++i) {
        OrderRow &row = rows[static_cast<std::size_t>(i)];
        const auto [company, waybill] = shipmentOf(i);
        row.subItems[OrderRow::Status] = u"买家已付款"_s;
        row.subItems[OrderRow::OrderId] = QString::number(3'000'000'000LL + i);
        row.subItems[OrderRow::ShippingMethod] = u"快递"_s;
        row.subItems[OrderRow::Company] = company;
        row.subItems[OrderRow::Waybill] = waybill;
        row.checked = true;
    }
    return rows;
}

template<typename Work>
RunTiming timed(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processorMilliseconds();
    work();
    return {static_cast<double>(timer.nsecsElapsed()) / 1e6, processorMilliseconds() - cpuStart};
}

// Courier k of a generated table: its own letters, 12 or 13 digits after them.
QString courierCode(int k)
{
    QString code;
    for (int rest = k; code.size() < 3; rest /= 26)
        code.prepend(QChar(u'A' + rest % 26));
    return u"Q"_s + code;
}

QByteArray generatedTable(int courierCount)
{
    QJsonArray couriers;
    for (int k = 0; k < courierCount; ++k) {
        const QString code = courierCode(k);
        const QString names[] = {u"快递%1"_s.arg(k), u"快递%1速运"_s.arg(k)};
        const QString patterns[] = {code + u"\\d{12}"_s, u"("_s + code + u")8\\d{12}"_s};
        const QString fitting[] = {code + u"305918274630"_s, code + u"8305918274630"_s};
        const QString notFitting[] = {code + u"30591827463"_s, u"YT8962646785389"_s};
        QJsonObject courier;
        courier.insert(u"names"_s, QJsonArray{names[0], names[1]});
        courier.insert(u"patterns"_s, QJsonArray{patterns[0], patterns[1]});
        courier.insert(u"mustMatch"_s, QJsonArray{fitting[0], fitting[1]});
        courier.insert(u"mustNotMatch"_s, QJsonArray{notFitting[0], notFitting[1]});
        couriers.append(courier);
    }
    return QJsonDocument(QJsonObject{{u"couriers"_s, couriers}}).toJson();
}

// The least any load does: the JSON read and each courier's patterns compiled once.
qsizetype readAndCompile(const QByteArray &json)
{
    qsizetype compiled = 0;
    const QJsonArray couriers = QJsonDocument::fromJson(json).object().value(u"couriers").toArray();
    for (const QJsonValue &courier : couriers) {
        QStringList patterns;
        for (const QJsonValue &pattern : courier.toObject().value(u"patterns").toArray())
            patterns.append(u"(?:"_s + pattern.toString() + u')');
        QRegularExpression expression(QRegularExpression::anchoredPattern(patterns.join(u'|')));
        expression.optimize();
        compiled += expression.isValid() ? 1 : 0;
    }
    return compiled;
}

} // namespace

int main(int argc, char *argv[])
{
    const Options options = parseOptions(argc, argv);
    const CourierRules rules = CourierRules::load(QStringLiteral(DORRIK_SHIPPED_COURIERS));
    if (!rules.problems().isEmpty())
        fail(rules.problems().join(u"; "_s));
    const std::vector<OrderRow> fresh = makeRows(options.rows);

    std::vector<RunTiming> baselineRuns, checkRuns;
    qsizetype normalizedLength = 0;
    int held = 0;
    for (int run = 0; run < options.repeats; ++run) {
        baselineRuns.push_back(timed([&] {
            for (const OrderRow &row : fresh)
                normalizedLength += NormalizeWaybill(row.subItem(OrderRow::Waybill)).size();
        }));
        std::vector<OrderRow> rows = fresh; // copied outside the timing
        checkRuns.push_back(timed([&] { ApplyWaybillRules(rows, rules); }));
        held = static_cast<int>(std::count_if(rows.cbegin(), rows.cend(), [](const OrderRow &row) {
            return row.hold == ShipmentHold::WaybillMismatch;
        }));
    }
    const RunTiming baseline = MedianOf(baselineRuns);
    const RunTiming check = MedianOf(checkRuns);
    const int heldExpected =
        2 * options.rows / 10 + (options.rows % 10 > 1 ? 1 : 0) + (options.rows % 10 > 2 ? 1 : 0);

    out << "Waybill check of " << options.rows << " sold rows, median of " << options.repeats
        << " runs:" << Qt::endl
        << u"  normalising alone (baseline): %1 ms wall, %2 ms processor"_s
               .arg(baseline.wall, 0, 'f', 1)
               .arg(baseline.cpu, 0, 'f', 1)
        << Qt::endl
        << u"  checking against couriers.json: %1 ms wall, %2 ms processor (%3 x baseline); "
           "%4 rows held"_s.arg(check.wall, 0, 'f', 1)
               .arg(check.cpu, 0, 'f', 1)
               .arg(baseline.cpu > 0 ? check.cpu / baseline.cpu : 0.0, 0, 'f', 1)
               .arg(held)
        << Qt::endl
        << u"  goal: under %1 ms"_s.arg(checkGoalMs) << Qt::endl;
    if (normalizedLength == 0 || held != heldExpected)
        fail(u"the check held %1 rows, not %2"_s.arg(held).arg(heldExpected));

    QTemporaryDir folder;
    const QString tablePath = folder.filePath(QLatin1String(CourierRules::fileName));
    QFile table(tablePath);
    if (!folder.isValid() || !table.open(QIODevice::WriteOnly) ||
        table.write(generatedTable(options.couriers)) < 0 || !table.flush())
        fail(u"cannot write the generated table"_s);
    table.close();
    std::vector<RunTiming> readRuns, loadRuns;
    qsizetype compiled = 0;
    CourierRules loaded;
    for (int run = 0; run < options.repeats; ++run) {
        readRuns.push_back(timed([&] {
            QFile file(tablePath);
            compiled = file.open(QIODevice::ReadOnly) ? readAndCompile(file.readAll()) : 0;
        }));
        loaded = CourierRules();
        loadRuns.push_back(timed([&] { loaded = CourierRules::load(tablePath); }));
    }
    const RunTiming read = MedianOf(readRuns);
    const RunTiming load = MedianOf(loadRuns);
    out << "Loading " << options.couriers << " couriers, median of " << options.repeats
        << " runs:" << Qt::endl
        << u"  reading the JSON and compiling the patterns (baseline): %1 ms wall, %2 ms "
           "processor"_s.arg(read.wall, 0, 'f', 1)
               .arg(read.cpu, 0, 'f', 1)
        << Qt::endl
        << u"  CourierRules::load: %1 ms wall, %2 ms processor (%3 x baseline)"_s
               .arg(load.wall, 0, 'f', 1)
               .arg(load.cpu, 0, 'f', 1)
               .arg(read.cpu > 0 ? load.cpu / read.cpu : 0.0, 0, 'f', 1)
        << Qt::endl
        << u"  goal: under %1 ms"_s.arg(loadGoalMs) << Qt::endl;
    const int last = options.couriers - 1;
    const QString lastCode = courierCode(last);
    if (compiled != options.couriers || !loaded.problems().isEmpty() ||
        loaded.couriers().size() != options.couriers ||
        loaded.check(u"快递%1速运"_s.arg(last), lastCode + u"-8305918274631"_s).verdict !=
            WaybillCheck::Verdict::Fits ||
        loaded.couriersFitting(courierCode(0) + u"305918274630"_s) != QStringList{u"快递0"_s})
        fail(u"the generated table did not load as written: "_s + loaded.problems().join(u"; "_s));
    return check.cpu < checkGoalMs && load.cpu < loadGoalMs ? 0 : 1;
}
