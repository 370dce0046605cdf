// Measures the day's run ("一键发货") by itself: a day of A accounts (4 unless --accounts says
// otherwise: half buy, half sell) with N orders each (50 unless --orders), its steps answering at
// once, so that what is measured is the run's own work beyond the steps' fixed pauses and pages:
// the ticks it settles, the held orders it counts, the caps, the deadlines and the report line of
// every post. Reported per order; goal: under 100 ms. As a baseline of the same run, the time of
// reading the same rows into the sold list and taking its ticked rows once, as every batch does.
// Exits with 1 when the goal is missed, 2 when an order was not posted.

#include "app/dayrun.h"
#include "base/clock.h"
#include "runtiming.h"
#include "support/recordedprompts.h"
#include "views/orderlistmodel.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

constexpr double perOrderGoalMs = 100.0;
const QDateTime benchNow(QDate(2024, 6, 3), QTime(10, 0));

std::vector<OrderRow> soldRows(int account, int orders)
{
    std::vector<OrderRow> rows;
    for (int i = 0; i < orders; ++i) {
        OrderRow row;
        row.caption = u"0"_s;
        const QString number = QString::number(900000000 + account * 10000 + i);
        row.subItems[OrderRow::Status] = u"买家已付款"_s;
        row.subItems[OrderRow::OrderId] = number;
        row.subItems[OrderRow::Uniqid] = number;
        row.subItems[OrderRow::DealTime] =
            benchNow.addSecs(-600 * i).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        row.subItems[OrderRow::Amount] = u"30.00"_s;
        row.subItems[OrderRow::ShippingMethod] = u"快递"_s;
        row.subItems[OrderRow::Company] = u"顺丰速运"_s;
        row.subItems[OrderRow::Waybill] = u"SF"_s + number;
        row.purchaseOrder = u"P"_s + number;
        // One order in ten is held for the seller.
        if (i % 10 == 9) {
            row.hold = ShipmentHold::PickupMissing;
            row.holdNote = u"尚未揽收"_s;
        }
        row.checked = !row.isHeld();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Steps that answer at once; the batch posts every ticked row and tells the run.
class InstantSteps final : public DaySteps
{
public:
    explicit InstantSteps(int orders)
        : m_orders(orders)
    {}

    DayRun *run = nullptr;
    int posted = 0;

    LoginResult logIn(const DayAccount &account) override
    {
        m_account = account.name.mid(6).toInt();
        return {LoginEnd::SignedIn, {}};
    }
    void logOut(Side) override {}
    RunOutcome download(Side) override
    {
        return {RunOutcome::Ending::Done, Notice::information(u"下载完成"_s)};
    }
    RunOutcome refresh(Side side) override
    {
        if (side == Side::Sold) {
            m_list.clear();
            m_list.appendRows(soldRows(m_account, m_orders));
        }
        return {RunOutcome::Ending::Done, {}};
    }
    OrderListModel &soldList() override { return m_list; }
    RunOutcome shipTicked() override
    {
        if (run->ask({u"是否开始执行批量发货?"_s, true}) != Prompts::Answer::Yes)
            return {RunOutcome::Ending::NotStarted, {}};
        while (const std::optional<ShipmentRow> row = m_list.firstTickedRow()) {
            run->posted(*row, {ShipOutcome::Confirmed, {}});
            m_list.report(*row, RowShipment::Shipped);
            ++posted;
        }
        return {RunOutcome::Ending::Done, Notice::information(u"完成批量发货"_s)};
    }
    QList<PlannedShipment> plannedShipments() override { return {}; }
    void stopShipping() override {}
    void showCaption(const QString &) override {}

private:
    int m_orders;
    int m_account = 0;
    OrderListModel m_list{Side::Sold};
};

int argumentAfter(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int accounts = std::max(2, argumentAfter(arguments, u"--accounts"_s, 4));
    const int orders = std::max(1, argumentAfter(arguments, u"--orders"_s, 50));
    const int repeats = std::max(1, argumentAfter(arguments, u"--repeats"_s, 5));

    std::vector<DayAccount> day;
    for (int i = 0; i < accounts; ++i)
        day.push_back(
            {i < accounts / 2 ? Side::Bought : Side::Sold, u"accnt_"_s + QString::number(i), {}});
    const int sellAccounts = accounts - accounts / 2;
    const int shipping = sellAccounts * (orders - orders / 10);

    ManualClock clock(benchNow);
    RecordedPrompts seller([](const MessageRequest &) { return MessageBox::Yes; });
    int posted = 0;
    const double dayMs = FastestMilliseconds(repeats, [&] {
        InstantSteps steps(orders);
        DayRun run(steps, seller, clock);
        steps.run = &run;
        static_cast<void>(run.run(DayRun::Start::ByHand, day, DaySettings()));
        posted = steps.posted;
    });
    const double baselineMs = FastestMilliseconds(repeats, [&] {
        for (int account = accounts / 2; account < accounts; ++account) {
            OrderListModel list(Side::Sold);
            list.appendRows(soldRows(account, orders));
            static_cast<void>(list.forEachTickedRow([](const ShipmentRow &) {}));
        }
    });

    const int allOrders = sellAccounts * orders;
    const double perOrder = dayMs / allOrders;
    out << u"day run: %1 accounts x %2 orders, %3 posted"_s.arg(accounts).arg(orders).arg(posted)
        << Qt::endl;
    out << u"  the run's own work: %1 ms, %2 ms per order (goal: under %3 ms)"_s
               .arg(dayMs, 0, 'f', 2)
               .arg(perOrder, 0, 'f', 3)
               .arg(perOrderGoalMs, 0, 'f', 0)
        << Qt::endl;
    out << u"  baseline (the rows read and their ticks taken once): %1 ms; ratio %2"_s
               .arg(baselineMs, 0, 'f', 2)
               .arg(baselineMs > 0 ? dayMs / baselineMs : 0.0, 0, 'f', 1)
        << Qt::endl;
    if (posted != shipping) {
        out << u"posted %1 of %2 orders"_s.arg(posted).arg(shipping) << Qt::endl;
        return 2;
    }
    return perOrder < perOrderGoalMs ? 0 : 1;
}
