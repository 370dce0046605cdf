#include "app/dayrun.h"

#include "base/clock.h"
#include "orders/shipmentgate.h"
#include "shipping/consignpage.h"
#include "textutil/programclosing.h"
#include "views/orderlistmodel.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {
QString accountLabel(const DayAccount &account)
{
    return (account.side == Side::Bought ? u"买号 "_s : u"卖号 "_s) + account.name;
}

// A notice's text on one line of the report.
QString oneLine(const QString &text)
{
    QString line = text;
    line.replace(u"\r\n"_s, u"; "_s).replace(u'\n', u"; "_s);
    while (line.contains(u"; ; "_s))
        line.replace(u"; ; "_s, u"; "_s);
    return line.trimmed();
}

QString endingText(const RunOutcome &outcome)
{
    switch (outcome.ending) {
    case RunOutcome::Ending::Done:
        return u"完成"_s;
    case RunOutcome::Ending::NotStarted:
        return u"未进行"_s;
    case RunOutcome::Ending::Cancelled:
        return u"已取消"_s;
    case RunOutcome::Ending::Failed:
        return u"失败"_s;
    }
    return {};
}

QString stepName(Side side)
{
    return side == Side::Bought ? u"下载已买到的宝贝"_s : u"下载已卖出的宝贝"_s;
}
} // namespace

DayRun::DayRun(DaySteps &steps, Prompts &seller, const Clock &clock, Notifier notify)
    : m_steps(steps)
    , m_seller(seller)
    , m_clock(clock)
    , m_notify(std::move(notify))
{}

RunOutcome DayRun::run(Start start, const std::vector<DayAccount> &accounts,
                       const DaySettings &settings)
{
    if (m_running)
        return {RunOutcome::Ending::NotStarted, {}};
    m_running = true;
    const auto notRunning = qScopeGuard([this] {
        m_running = false;
        m_phase = Phase::Between;
    });
    m_start = start;
    m_settings = settings;
    m_cancelled = false;
    m_stopReason.clear();
    m_report.clear();
    m_told.clear();
    m_shipped = m_failed = m_skippedAccounts = 0;
    m_heldOrders.clear();
    m_nearOrders.clear();
    QElapsedTimer whole;
    whole.start();

    std::vector<DayAccount> buyers;
    std::vector<DayAccount> sellers;
    for (const DayAccount &account : accounts)
        (account.side == Side::Bought ? buyers : sellers).push_back(account);

    const auto leftOut = [this](const DayAccount &account) {
        m_account = accountLabel(account);
        ++m_skippedAccounts;
        addLine(u"跳过"_s, u"未进行"_s, u"一键发货已提前结束"_s);
    };
    for (const DayAccount &buyer : buyers) {
        if (stopped())
            leftOut(buyer);
        else
            buyAccount(buyer);
    }
    if (!buyers.empty() && !stopped()) {
        m_account.clear();
        refreshStep(Side::Bought, u"刷新已买到的宝贝"_s);
    }
    for (const DayAccount &seller : sellers) {
        if (stopped())
            leftOut(seller);
        else
            sellAccount(seller);
    }
    return finish(whole.elapsed());
}

bool DayRun::stopped() const
{
    return m_cancelled || !m_stopReason.isEmpty() || ProgramClosing::isClosing();
}

void DayRun::cancel()
{
    if (m_running)
        m_cancelled = true;
}

bool DayRun::logIn(const DayAccount &account)
{
    m_account = accountLabel(account);
    m_accountName = account.name;
    m_steps.showCaption(u"一键发货: 正在登录 "_s + m_account);
    QElapsedTimer timer;
    timer.start();
    const DaySteps::LoginResult login = m_steps.logIn(account);
    if (login.end == DaySteps::LoginEnd::SignedIn) {
        addLine(u"登录"_s, u"成功"_s, {}, timer.elapsed());
        return true;
    }
    if (login.end == DaySteps::LoginEnd::Cancelled)
        m_cancelled = true;
    ++m_skippedAccounts;
    addLine(u"登录"_s, u"已跳过"_s,
            login.end == DaySteps::LoginEnd::Cancelled ? u"已取消"_s : login.reason,
            timer.elapsed());
    m_told.clear();
    return false;
}

bool DayRun::downloadStep(Side side)
{
    m_told.clear();
    m_phase = Phase::Download;
    QElapsedTimer timer;
    timer.start();
    const RunOutcome outcome = m_steps.download(side);
    m_phase = Phase::Between;
    addLine(stepName(side), endingText(outcome), oneLine(outcome.notice.text), timer.elapsed());
    addToldLines(stepName(side), outcome);
    if (outcome.ending == RunOutcome::Ending::Cancelled)
        m_cancelled = true;
    return outcome.done();
}

bool DayRun::refreshStep(Side side, const QString &name)
{
    m_told.clear();
    QElapsedTimer timer;
    timer.start();
    const RunOutcome outcome = m_steps.refresh(side);
    QString note = oneLine(outcome.notice.text);
    if (outcome.done() && side == Side::Sold)
        note = u"%1 行"_s.arg(m_steps.soldList().rowCount());
    addLine(name, endingText(outcome), note, timer.elapsed());
    addToldLines(name, outcome);
    if (outcome.ending == RunOutcome::Ending::Cancelled)
        m_cancelled = true;
    return outcome.done();
}

void DayRun::buyAccount(const DayAccount &account)
{
    if (!logIn(account))
        return;
    downloadStep(Side::Bought);
    m_steps.logOut(Side::Bought);
}

void DayRun::sellAccount(const DayAccount &account)
{
    if (!logIn(account))
        return;
    const auto logOut = qScopeGuard([this] { m_steps.logOut(Side::Sold); });
    // A list whose download did not finish is not the marketplace's: nothing ships from it.
    if (!downloadStep(Side::Sold) || stopped() || !refreshStep(Side::Sold, u"刷新已卖出的宝贝"_s) ||
        stopped()) {
        if (!stopped())
            addLine(u"批量发货"_s, u"未发货"_s, u"订单下载未完成, 列表不是最新的"_s);
        return;
    }
    std::optional<QList<std::pair<QString, int>>> held = settleSoldTicks();
    if (!held || stopped())
        return;
    m_held = std::move(*held);
    if (m_steps.soldList().checkedCount() == 0) {
        addLine(u"批量发货"_s, u"无需发货"_s, u"没有自动勾选的订单"_s);
        noteNearDeadlines();
        return;
    }
    m_told.clear();
    m_declined = false;
    m_phase = Phase::Shipping;
    m_steps.showCaption(u"一键发货: 正在准备发货 "_s + m_account);
    QElapsedTimer timer;
    timer.start();
    const RunOutcome outcome = m_steps.shipTicked();
    m_phase = Phase::Between;
    if (m_declined) {
        ++m_skippedAccounts;
        addLine(u"批量发货"_s, u"已跳过"_s, u"卖家选择不发货"_s, timer.elapsed());
    } else {
        addLine(u"批量发货"_s, endingText(outcome), oneLine(outcome.notice.text), timer.elapsed());
        addToldLines(u"批量发货"_s, outcome);
    }
    if (outcome.ending == RunOutcome::Ending::Cancelled && m_stopReason.isEmpty())
        m_cancelled = true;
    noteNearDeadlines();
}

std::optional<QList<std::pair<QString, int>>> DayRun::settleSoldTicks()
{
    OrderListModel &list = m_steps.soldList();
    if (!list.fetchAll()) {
        addLine(u"批量发货"_s, u"未发货"_s, u"列表未能完整读取"_s);
        return std::nullopt;
    }
    // Only what the refresh ticked by itself ships: a tick set by hand since is taken back.
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.row(row).tickSet && list.row(row).checked)
            list.setChecked(row, false);
    }
    QList<std::pair<QString, int>> held;
    QHash<QString, QSet<QString>> heldByReason;
    for (const OrderRow &row : list.rows()) {
        if (!row.isHeld())
            continue;
        const QString reason = holdReason(row.hold);
        const QString &order = row.subItem(OrderRow::OrderId);
        QSet<QString> &orders = heldByReason[reason];
        if (orders.isEmpty())
            held.append({reason, 0});
        if (orders.contains(order))
            continue;
        orders.insert(order);
        m_heldOrders.insert(m_account + u'\n' + order);
        addOrderLine(u"核对"_s, u"待核对"_s, order, row.subItem(OrderRow::Company),
                     row.subItem(OrderRow::Waybill), row.holdNote);
    }
    for (auto &[reason, count] : held)
        count = int(heldByReason.value(reason).size());
    if (m_start == Start::Scheduled)
        applyCaps(list);
    return held;
}

void DayRun::applyCaps(OrderListModel &list)
{
    // The caps keep the orders that have waited longest, whose deadlines come first.
    std::vector<int> ticked;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.row(row).checked)
            ticked.push_back(row);
    }
    std::stable_sort(ticked.begin(), ticked.end(), [&list](int a, int b) {
        return list.row(a).subItem(OrderRow::DealTime) < list.row(b).subItem(OrderRow::DealTime);
    });
    int count = 0;
    Money amount;
    QSet<QString> kept;
    for (const int index : ticked) {
        const OrderRow &row = list.row(index);
        const QString &order = row.subItem(OrderRow::OrderId);
        const Money price =
            Money::fromText(row.subItem(OrderRow::Amount)).value_or(Money::fromUnits(0));
        // The rows of one order ship once: they count once.
        const bool counted = kept.contains(order);
        if (counted || (count < m_settings.maxOrders && amount + price <= m_settings.maxAmount)) {
            if (!counted) {
                kept.insert(order);
                ++count;
                amount = amount + price;
            }
            continue;
        }
        list.setChecked(index, false);
        addOrderLine(
            u"批量发货"_s, QString::fromUtf8(capReason), order, row.subItem(OrderRow::Company),
            row.subItem(OrderRow::Waybill),
            u"上限 %1 单, %2 元"_s.arg(m_settings.maxOrders).arg(m_settings.maxAmount.toText()));
    }
}

void DayRun::noteNearDeadlines()
{
    const OrderListModel &list = m_steps.soldList();
    const QDateTime now = m_clock.now();
    const QStringList near = ordersNearDeadline(list.rows(), m_settings.deadline, now);
    for (const OrderRow &row : list.rows()) {
        const QString &order = row.subItem(OrderRow::OrderId);
        if (!near.contains(order) || m_nearOrders.contains(order))
            continue;
        m_nearOrders.insert(order);
        const qint64 left = m_settings.deadline.secondsLeft(row, now).value_or(0);
        addOrderLine(u"发货时限"_s, QString::fromUtf8(nearDeadlineResult), order,
                     row.subItem(OrderRow::Company), row.subItem(OrderRow::Waybill),
                     (left > 0 ? u"剩余 "_s + ShipDeadline::text(left) : ShipDeadline::text(left)) +
                         u": "_s + cannotShipReason(row));
    }
}

void DayRun::posted(const ShipmentRow &row, const ShipResult &result)
{
    if (!m_running)
        return;
    QString what;
    bool failed = false;
    switch (result.outcome) {
    case ShipOutcome::Confirmed:
        what = u"已发货"_s;
        ++m_shipped;
        break;
    case ShipOutcome::NotAwaitingShipment:
        what = u"已在别处发货"_s;
        break;
    case ShipOutcome::AlreadyShipped:
        what = u"发货记录中已发货"_s;
        break;
    case ShipOutcome::ClaimedElsewhere:
        what = u"另一台电脑正在发货"_s;
        break;
    case ShipOutcome::RefundRequested:
        what = u"买家申请退款, 未发货"_s;
        break;
    case ShipOutcome::Failed:
    case ShipOutcome::Unknown:
    case ShipOutcome::Refused:
        what = result.outcome == ShipOutcome::Unknown ? u"结果未知"_s : u"发货失败"_s;
        failed = true;
        break;
    }
    // Virtual goods ship without a company and waybill: the line says how they shipped.
    QString note = oneLine(result.reason);
    if (note.isEmpty() && IsVirtualGoods(row.shippingMethod))
        note = row.shippingMethod;
    addOrderLine(u"发货"_s, what, row.orderNumber, row.company,
                 PostedWaybill(row.shippingMethod, row.waybill), note);
    if (!failed)
        return;
    ++m_failed;
    if (m_failed > m_settings.failureLimit && m_stopReason.isEmpty()) {
        m_stopReason = u"发货失败超过 %1 单"_s.arg(m_settings.failureLimit);
        m_steps.stopShipping();
    }
}

Prompts::Answer DayRun::ask(const Question &question)
{
    if (m_phase == Phase::Download)
        return Answer::Yes; // the download's own confirmation
    if (m_phase == Phase::Shipping && question.offersPreview)
        return confirmBatch();
    // Nothing else is answered yes without the seller: the run goes on as if it was declined.
    addLine(u"提示"_s, u"已答否"_s, oneLine(question.text));
    return Answer::No;
}

Prompts::Answer DayRun::confirmBatch()
{
    if (m_start == Start::Scheduled)
        return Answer::Yes;
    const QList<PlannedShipment> plan = m_steps.plannedShipments();
    const int ships = int(std::count_if(plan.cbegin(), plan.cend(),
                                        [](const PlannedShipment &each) { return each.ships(); }));
    const Answer answer = m_seller.ask({confirmationText(m_accountName, ships, m_held), true});
    if (answer != Answer::Yes && answer != Answer::Preview)
        m_declined = true;
    return answer;
}

QString DayRun::chooseFile(const FileRequest &)
{
    return {}; // no run of the day asks for a file
}

void DayRun::tell(const Notice &notice)
{
    m_told.append(notice);
}

void DayRun::addToldLines(const QString &step, const RunOutcome &outcome)
{
    for (const Notice &notice : std::as_const(m_told)) {
        if (notice.text == outcome.notice.text)
            continue;
        addLine(step, notice.kind == Notice::Kind::Information ? u"提示"_s : u"警告"_s,
                oneLine(notice.text));
    }
    m_told.clear();
}

void DayRun::addLine(const QString &step, const QString &result, const QString &note,
                     qint64 milliseconds)
{
    m_report.append({m_account, step, result, {}, {}, {}, note, milliseconds});
}

void DayRun::addOrderLine(const QString &step, const QString &result, const QString &order,
                          const QString &company, const QString &waybill, const QString &note)
{
    m_report.append({m_account, step, result, order, company, waybill, note, -1});
}

RunOutcome DayRun::finish(qint64 milliseconds)
{
    m_account.clear();
    QString summary = u"已发货 %1 单, 待核对 %2 单, 发货失败 %3 单"_s.arg(m_shipped)
                          .arg(m_heldOrders.size())
                          .arg(m_failed);
    if (m_skippedAccounts > 0)
        summary += u", 跳过 %1 个帐号"_s.arg(m_skippedAccounts);
    if (!m_nearOrders.isEmpty())
        summary += u", 即将超时 %1 单"_s.arg(m_nearOrders.size());
    QString stop;
    if (!m_stopReason.isEmpty())
        stop = m_stopReason;
    else if (m_cancelled)
        stop = u"已取消"_s;
    else if (ProgramClosing::isClosing())
        stop = u"程序已关闭"_s;
    RunOutcome::Ending ending = RunOutcome::Ending::Done;
    if (!m_stopReason.isEmpty())
        ending = RunOutcome::Ending::Failed;
    else if (!stop.isEmpty())
        ending = RunOutcome::Ending::Cancelled;
    const QString text = stop.isEmpty()
                             ? QString(u"一键发货完成: "_s + summary)
                             : QString(u"一键发货已停止 ("_s + stop + u"): "_s + summary);
    addLine(u"一键发货"_s, ending == RunOutcome::Ending::Done ? u"完成"_s : u"已停止"_s, text,
            milliseconds);
    m_outcome = {ending, ending == RunOutcome::Ending::Done ? Notice::information(text)
                                                            : Notice::warning(text)};
    if (m_notify && !ProgramClosing::isClosing()) {
        if (m_start == Start::Scheduled)
            m_notify(u"定时一键发货"_s, text);
        if (m_start == Start::Scheduled && !stop.isEmpty())
            m_notify(u"定时一键发货已提前结束"_s, stop);
        if (!m_nearOrders.isEmpty()) {
            QStringList orders(m_nearOrders.cbegin(), m_nearOrders.cend());
            orders.sort();
            m_notify(QString::fromUtf8(nearDeadlineResult), u"订单 "_s + orders.join(u", "_s));
        }
    }
    return m_outcome;
}

QString DayRun::confirmationText(const QString &account, int shipCount,
                                 const QList<std::pair<QString, int>> &held)
{
    int heldCount = 0;
    QStringList reasons;
    for (const auto &[reason, count] : held) {
        heldCount += count;
        reasons.append(reason + u' ' + QString::number(count));
    }
    QString text =
        u"一键发货 (卖号 %1): 将发货 %2 单, 待核对 %3 单"_s.arg(account).arg(shipCount).arg(
            heldCount);
    if (!reasons.isEmpty())
        text += u": "_s + reasons.join(u", "_s);
    return text + u"\r\n\r\n是否开始发货?"_s;
}

QString DayRun::holdReason(ShipmentHold hold)
{
    switch (hold) {
    case ShipmentHold::None:
    case ShipmentHold::SameShipment:
        return {};
    case ShipmentHold::SeveralPurchases:
        return u"多个采购订单"_s;
    case ShipmentHold::UncertainMatch:
        return u"智能匹配不确定"_s;
    case ShipmentHold::WaybillRepeated:
        return u"运单号重复"_s;
    case ShipmentHold::WaybillShippedBefore:
        return u"运单号已用于其他订单"_s;
    case ShipmentHold::WaybillMismatch:
        return u"运单号与快递公司不符"_s;
    case ShipmentHold::WaybillRefused:
        return u"淘宝拒绝了运单号"_s;
    case ShipmentHold::PurchaseRefunded:
        return u"采购单已退款或关闭"_s;
    case ShipmentHold::BuyerRefund:
        return u"买家申请退款"_s;
    case ShipmentHold::TrackUnread:
        return u"物流未读取"_s;
    case ShipmentHold::PickupMissing:
        return u"尚未揽收"_s;
    }
    return {};
}

QStringList DayRun::ordersNearDeadline(const std::vector<OrderRow> &rows,
                                       const ShipDeadline &deadline, const QDateTime &now)
{
    QStringList orders;
    for (const OrderRow &row : rows) {
        if (!deadline.isNear(row, now) || (IsShippableRow(row) && !row.isHeld()))
            continue;
        if (const QString &order = row.subItem(OrderRow::OrderId); !orders.contains(order))
            orders.append(order);
    }
    return orders;
}

QString DayRun::cannotShipReason(const OrderRow &row)
{
    if (row.isHeld())
        return row.holdNote;
    if (row.purchaseOrder.isEmpty() && row.subItem(OrderRow::Waybill).isEmpty())
        return u"没有匹配的采购单"_s;
    if (row.subItem(OrderRow::Waybill).isEmpty())
        return u"没有运单号"_s;
    return u"未发货"_s;
}
