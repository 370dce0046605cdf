// Measures the waybill check of a sold list refresh: 100,000 rows that could ship, each checked
// against its courier's patterns from the shipped couriers.json (ApplyWaybillRules). Most
// waybills fit; one in ten is typed with blanks, dashes or full-width digits, one in ten is wrong
// (a digit missing, another courier's number, a letter O) and one in ten belongs to a company
// without rules. Goal: under 100 ms for the whole list (processor time, median of 5 runs). As a
// baseline of the same run, normalising the rows' waybills alone.
// Exits with 1 when the goal is missed or the table has problems.

#include "orders/shipmentgate.h"
#include "runtiming.h"
#include "textutil/courierrules.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

constexpr int rowCount = 100'000;
constexpr int runCount = 5;
constexpr double goalMs = 100.0;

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

std::vector<OrderRow> makeRows()
{
    std::vector<OrderRow> rows(rowCount);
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

} // namespace

int main()
{
    const CourierRules rules = CourierRules::load(QStringLiteral(DORRIK_SHIPPED_COURIERS));
    if (!rules.problems().isEmpty()) {
        out << "bench_waybills: " << rules.problems().join(u"; "_s) << Qt::endl;
        return 2;
    }
    const std::vector<OrderRow> fresh = makeRows();

    std::vector<RunTiming> baselineRuns, checkRuns;
    qsizetype normalizedLength = 0;
    int held = 0;
    for (int run = 0; run < runCount; ++run) {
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

    out << "Waybill check of " << rowCount << " sold rows, median of " << runCount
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
        << u"  goal: under %1 ms"_s.arg(goalMs) << Qt::endl;
    if (normalizedLength == 0 || held != 2 * rowCount / 10) {
        out << "bench_waybills: the check held " << held << " rows, not " << 2 * rowCount / 10
            << Qt::endl;
        return 2;
    }
    return check.cpu < goalMs ? 0 : 1;
}
