#include "shipping/batchshipping.h"

#include "base/debugtrace.h"
#include "base/progresspanel.h"

#include "shipping/consignpage.h"
#include "shipping/logisticstable.h"
#include "textutil/courierrules.h"

#include <QDir>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {
QString waybillShippedNote(const QStringList &orders)
{
    return u"运单号已用于订单 "_s + orders.join(u'、') + u", 不发货"_s;
}
} // namespace

BatchShippingRun::BatchShippingRun(ShipmentRows &rows, ProgressPanel &panel, DebugTrace &trace,
                                   Prompts &prompts, Services services)
    : m_rows(rows)
    , m_panel(panel)
    , m_trace(trace)
    , m_prompts(prompts)
    , m_services(std::move(services))
{}

QHash<QString, QStringList> BatchShippingRun::shippedWaybills(const QStringList &waybills) const
{
    // The journal holds waybills as posted, older rows as typed: both are asked for, and the
    // answer is keyed by the normal form.
    QStringList asked;
    for (const QString &waybill : waybills) {
        if (waybill.isEmpty())
            continue;
        asked.append(waybill);
        if (QString normal = NormalizeWaybill(waybill); normal != waybill)
            asked.append(std::move(normal));
    }
    if (!m_services.shippedWaybills || asked.isEmpty())
        return {};
    QHash<QString, QStringList> shipped;
    const QHash<QString, QStringList> found = m_services.shippedWaybills(asked);
    for (auto entry = found.cbegin(); entry != found.cend(); ++entry) {
        QStringList &orders = shipped[NormalizeWaybill(entry.key())];
        for (const QString &order : entry.value()) {
            if (!orders.contains(order))
                orders.append(order);
        }
    }
    return shipped;
}

QStringList BatchShippingRun::waybillShippedElsewhere(const ShipmentRow &row,
                                                      const QHash<QString, QStringList> &shipped)
{
    const bool reuseChosen =
        row.hold == ShipmentHold::WaybillShippedBefore || row.hold == ShipmentHold::WaybillRepeated;
    if (reuseChosen)
        return {};
    QStringList orders = shipped.value(NormalizeWaybill(row.waybill));
    orders.removeAll(row.orderNumber);
    return orders;
}

PlannedShipment BatchShippingRun::planShipment(const ShipmentRow &row,
                                               const QHash<QString, QStringList> &shipped,
                                               bool orderPlanned) const
{
    PlannedShipment shipment;
    shipment.orderNumber = row.orderNumber;
    shipment.receiver = row.receiver;
    shipment.shippingMethod = row.shippingMethod;
    shipment.company = row.company;
    shipment.waybill = PostedWaybill(shipment.shippingMethod, row.waybill);
    if (m_services.kindOf)
        shipment.kind = m_services.kindOf(shipment.shippingMethod, shipment.company);
    const JournalVerdict verdict =
        m_services.verdict ? m_services.verdict(shipment.orderNumber) : JournalVerdict::NotShipped;
    if (orderPlanned) {
        shipment.flag = PlannedShipment::Flag::SecondRowOfOrder;
        shipment.note = u"同一订单的第二行, 不发货"_s;
    } else if (verdict == JournalVerdict::Shipped) {
        shipment.flag = PlannedShipment::Flag::ShippedInJournal;
        shipment.note = u"发货记录中已发货, 不发货"_s;
    } else if (verdict == JournalVerdict::ClaimedElsewhere) {
        shipment.flag = PlannedShipment::Flag::ClaimedElsewhere;
        shipment.note = u"另一台电脑正在发货, 不发货"_s;
    } else if (verdict == JournalVerdict::Unknown) {
        shipment.flag = PlannedShipment::Flag::UnknownInJournal;
        shipment.note = u"上次提交的结果未知, 不发货"_s;
    } else if (const QStringList used = waybillShippedElsewhere(row, shipped); !used.isEmpty()) {
        shipment.flag = PlannedShipment::Flag::WaybillShipped;
        shipment.note = waybillShippedNote(used);
    } else if (row.isHeld()) {
        shipment.flag = row.hold == ShipmentHold::BuyerRefund ? PlannedShipment::Flag::RefundByHand
                        : row.hold == ShipmentHold::WaybillMismatch
                            ? PlannedShipment::Flag::MismatchByHand
                            : PlannedShipment::Flag::HeldByHand;
        shipment.holdReason = row.holdNote;
        shipment.note = u"手动勾选: "_s + row.holdNote;
    }
    return shipment;
}

QList<PlannedShipment> BatchShippingRun::plan(bool *allRead) const
{
    // The ticked rows a few hundred at a time, each group's waybills asked of the journal at once:
    // a long list is not held whole.
    constexpr std::size_t rowsPerLookup = 500;
    QList<PlannedShipment> planned;
    QSet<QString> orders;
    std::vector<ShipmentRow> ticked;
    const auto planTicked = [&] {
        QStringList waybills;
        for (const ShipmentRow &row : ticked)
            waybills.append(row.waybill);
        const QHash<QString, QStringList> shipped = shippedWaybills(waybills);
        for (const ShipmentRow &row : ticked) {
            planned.append(planShipment(row, shipped, orders.contains(row.orderNumber)));
            orders.insert(row.orderNumber);
        }
        ticked.clear();
    };
    const bool read = m_rows.forEachTickedRow([&](const ShipmentRow &row) {
        ticked.push_back(row);
        if (ticked.size() == rowsPerLookup)
            planTicked();
    });
    planTicked();
    if (allRead)
        *allRead = read;
    return planned;
}

BatchShippingRun::StartResult BatchShippingRun::start()
{
    if (m_running || m_panel.isBusy())
        return StartResult::Busy; // the run under way keeps its outcome
    if (!m_rows.settleTicks())
        return notStarted(StartResult::Declined);
    if (!m_rows.firstTickedRow())
        return notStarted(StartResult::NothingTicked, Notice::warning(nothingTickedText()));

    if (m_services.reconcile) {
        // Posts of an earlier run whose outcome was never written are settled first, so that the
        // plan below knows which orders are shipped already.
        setRunning(true);
        const auto notRunning = qScopeGuard([this] { setRunning(false); });
        const ReconcileReport settled = m_services.reconcile();
        for (const QString &order : settled.unknown)
            m_trace.addLine(u"发货结果未知, 本次不发货: 订单 "_s + order);
        for (const QString &page : settled.savedPages)
            m_trace.addLine(u"无法识别的发货页面已保存: "_s + page);
        if (settled.sessionEnded) {
            m_outcome =
                m_prompts.report({RunOutcome::Ending::Failed, Notice::error(sessionEndedText())});
            return StartResult::SessionEnded;
        }
    }

    bool allRead = false;
    const QList<PlannedShipment> planned = plan(&allRead);
    if (!allRead)
        return notStarted(StartResult::Declined);
    const auto shipCount = std::count_if(planned.cbegin(), planned.cend(),
                                         [](const PlannedShipment &s) { return s.ships(); });
    const QString details = confirmationDetails(planned);
    QString question = confirmationText(int(shipCount));
    if (!details.isEmpty())
        question += u"\r\n\r\n"_s + details;
    for (;;) {
        const Prompts::Answer answer =
            m_prompts.ask({question, static_cast<bool>(m_services.preview)});
        if (answer == Prompts::Answer::Preview) {
            m_services.preview(planned);
            continue;
        }
        if (answer != Prompts::Answer::Yes)
            return notStarted(StartResult::Declined);
        break;
    }
    if (const QString again = refundQuestion(planned);
        !again.isEmpty() && !m_prompts.confirm(again))
        return notStarted(StartResult::Declined);
    m_panel.clearCancelRequested();
    setRunning(true);
    m_handledOrders.clear();
    m_summary = Summary();
    m_outcome = {};
    return StartResult::Started;
}

BatchShippingRun::StartResult BatchShippingRun::notStarted(StartResult result, Notice notice)
{
    m_outcome = m_prompts.report({RunOutcome::Ending::NotStarted, std::move(notice)});
    return result;
}

void BatchShippingRun::setRunning(bool running)
{
    m_running = running;
    m_panel.setRunUnderWay(u"batch shipping"_s, running);
}

bool BatchShippingRun::end()
{
    setRunning(false);
    return false;
}

bool BatchShippingRun::end(RunOutcome outcome)
{
    m_outcome = m_prompts.report(std::move(outcome));
    return end();
}

bool BatchShippingRun::step(bool ignoreErrors)
{
    // A timer tick that arrives while a step waits for its pages takes no step of its own: the
    // step under way re-arms the timer when it ends.
    if (!m_running || m_stepUnderWay)
        return false;
    m_stepUnderWay = true;
    const auto stepDone = qScopeGuard([this] { m_stepUnderWay = false; });
    // An error raised by the shipper ends the run; the panel stays for the operator to close.
    auto endOnError = qScopeGuard([this] { setRunning(false); });
    if (m_panel.cancelRequested())
        return end({RunOutcome::Ending::Cancelled, {}});
    const std::optional<ShipmentRow> next = m_rows.firstTickedRow();
    if (!next) {
        m_panel.hide();
        return end({RunOutcome::Ending::Done, Notice::information(summaryText())});
    }
    // The browser waits keep the event loop running: the operator may sort the list or delete
    // rows while the order ships; the rows find the row by its key when it is reported.
    const ShipmentRow &row = *next;
    const QString &orderNumber = row.orderNumber;
    const QString waybill = PostedWaybill(row.shippingMethod, row.waybill);

    if (m_handledOrders.contains(orderNumber)) {
        m_rows.report(row, RowShipment::Skipped);
        m_trace.addLine(u"跳过: 订单 "_s + orderNumber + u" 本批已处理 (同一订单的第二行)"_s);
        m_summary.skippedSecondRows.append(orderNumber);
        endOnError.dismiss();
        return true;
    }
    m_handledOrders.insert(orderNumber);
    // The list may be older than the journal: a waybill shipped on another order since, by this
    // batch or another program, is not posted again.
    if (const QStringList used = waybillShippedElsewhere(row, shippedWaybills({waybill}));
        !used.isEmpty()) {
        m_rows.report(row, RowShipment::Skipped);
        m_trace.addLine(u"跳过: 订单 "_s + orderNumber + u": "_s + waybillShippedNote(used));
        m_summary.waybillShipped.append(orderNumber);
        endOnError.dismiss();
        return true;
    }

    m_panel.ShowProcessPanel(Side::Sold);
    m_panel.setCaption(progressText(orderNumber, row.shippingMethod, row.company, waybill));
    m_panel.show();

    const ShipResult result = m_services.ship(row);
    endOnError.dismiss();
    if (!result.reason.isEmpty())
        m_trace.addLine(u"订单 "_s + orderNumber + u": "_s + result.reason);
    if (!result.savedPage.isEmpty())
        m_summary.savedPages.append(u"订单 "_s + orderNumber + u": "_s +
                                    QDir::toNativeSeparators(result.savedPage));

    bool failed = false;
    switch (result.outcome) {
    case ShipOutcome::Confirmed:
        ++m_summary.shipped;
        break;
    case ShipOutcome::NotAwaitingShipment:
        m_summary.elsewhere.append(orderNumber);
        break;
    case ShipOutcome::AlreadyShipped:
        m_summary.alreadyShipped.append(orderNumber);
        break;
    case ShipOutcome::Failed:
        m_summary.failed.append(orderNumber);
        failed = true;
        break;
    case ShipOutcome::Unknown:
        m_summary.unknown.append(orderNumber);
        failed = true;
        break;
    case ShipOutcome::ClaimedElsewhere:
        // Not a failure: the order is the other program's to ship, and this run goes on.
        m_trace.addLine(u"跳过: 订单 "_s + orderNumber + u" 正由另一台电脑发货"_s);
        m_summary.claimedElsewhere.append(orderNumber);
        break;
    case ShipOutcome::Refused:
        // The order's own waybill failed, not the run: the others ship whatever the seller chose
        // for errors.
        m_summary.refused.append(u"订单 "_s + orderNumber + u": "_s + result.reason);
        break;
    case ShipOutcome::RefundRequested:
        // Held for the buyer's refund; the run goes on with the other orders.
        m_summary.refundRequested.append(orderNumber);
        break;
    }
    if (result.sessionEnded) {
        // Every later page would be the login page too: the run stops at once, and the row of
        // this order stays ticked with the rows after it.
        m_panel.hide();
        return end({RunOutcome::Ending::Failed,
                    Notice::error(sessionEndedText() + u"\r\n\r\n"_s + summaryLines())});
    }
    if (!failed || ignoreErrors) {
        if (result.outcome == ShipOutcome::Refused)
            m_rows.report(row, RowShipment::WaybillRefused,
                          u"淘宝拒绝了运单号: "_s + result.reason);
        else if (result.outcome == ShipOutcome::RefundRequested)
            m_rows.report(row, RowShipment::RefundRequested, u"买家申请退款"_s);
        else if (failed || result.outcome == ShipOutcome::ClaimedElsewhere)
            m_rows.report(row, RowShipment::LeftOut);
        else
            m_rows.report(row, RowShipment::Shipped);
        // A cancel pressed during the step ends the run here: nothing more is shipped.
        if (m_panel.cancelRequested())
            return end({RunOutcome::Ending::Cancelled, {}});
        return true;
    }
    QString failure = failureText(orderNumber);
    if (!result.reason.isEmpty())
        failure += u"\r\n\r\n实际情况: "_s + result.reason;
    m_outcome = m_prompts.report({RunOutcome::Ending::Failed, Notice::error(failure)});
    m_panel.hide();
    return end();
}

QString BatchShippingRun::summaryText() const
{
    return finishedText() + u"\r\n\r\n"_s + summaryLines();
}

QString BatchShippingRun::summaryLines() const
{
    QString text = u"已发货: "_s + QString::number(m_summary.shipped);
    const auto addLine = [&text](const QString &label, const QStringList &orders) {
        if (!orders.isEmpty())
            text += u"\r\n"_s + label + u" (" + QString::number(orders.size()) + u"): " +
                    orders.join(u", "_s);
    };
    addLine(u"已在别处发货, 未提交"_s, m_summary.elsewhere);
    addLine(u"发货记录中已发货, 未提交"_s, m_summary.alreadyShipped);
    addLine(u"发货失败"_s, m_summary.failed);
    addLine(u"结果未知, 不会重复提交"_s, m_summary.unknown);
    addLine(u"同一订单的第二行, 已跳过"_s, m_summary.skippedSecondRows);
    addLine(u"另一台电脑正在发货, 已跳过"_s, m_summary.claimedElsewhere);
    addLine(u"运单号已用于其他订单, 未提交"_s, m_summary.waybillShipped);
    addLine(u"买家已申请退款, 未发货"_s, m_summary.refundRequested);
    // One line each: the marketplace's sentences may hold commas.
    if (!m_summary.refused.isEmpty())
        text += u"\r\n淘宝拒绝了运单号, 未发货 (%1):\r\n"_s.arg(m_summary.refused.size()) +
                m_summary.refused.join(u"\r\n"_s);
    if (!m_summary.savedPages.isEmpty())
        text += u"\r\n无法识别的发货页面已保存, 可发给客服 (%1):\r\n"_s.arg(
                    m_summary.savedPages.size()) +
                m_summary.savedPages.join(u"\r\n"_s);
    return text;
}

QString BatchShippingRun::confirmationText(int shipCount)
{
    return QStringLiteral("是否开始执行批量发货?  (订单数:%1)").arg(shipCount);
}

QString BatchShippingRun::confirmationDetails(const QList<PlannedShipment> &plan)
{
    int secondRows = 0, shipped = 0, unknown = 0, claimed = 0, waybillShipped = 0;
    QStringList heldByHand; // "订单 N: reason"
    QStringList mismatchedByHand;
    QStringList refundByHand;
    for (const PlannedShipment &shipment : plan) {
        switch (shipment.flag) {
        case PlannedShipment::Flag::SecondRowOfOrder:
            ++secondRows;
            break;
        case PlannedShipment::Flag::ShippedInJournal:
            ++shipped;
            break;
        case PlannedShipment::Flag::UnknownInJournal:
            ++unknown;
            break;
        case PlannedShipment::Flag::HeldByHand:
            heldByHand.append(u"订单 "_s + shipment.orderNumber + u": "_s + shipment.holdReason);
            break;
        case PlannedShipment::Flag::ClaimedElsewhere:
            ++claimed;
            break;
        case PlannedShipment::Flag::WaybillShipped:
            ++waybillShipped;
            break;
        case PlannedShipment::Flag::MismatchByHand:
            mismatchedByHand.append(shipment.orderNumber);
            break;
        case PlannedShipment::Flag::RefundByHand:
            refundByHand.append(shipment.orderNumber);
            break;
        case PlannedShipment::Flag::None:
            break;
        }
    }
    QStringList lines;
    if (secondRows + shipped + unknown > 0)
        lines << u"不发货的勾选行: %1 (同一订单的第二行 %2, 发货记录中已发货 %3, 上次结果未知 %4)"_s
                     .arg(secondRows + shipped + unknown)
                     .arg(secondRows)
                     .arg(shipped)
                     .arg(unknown);
    if (claimed > 0)
        lines << u"另一台电脑正在发货的勾选行: %1, 本机不发货"_s.arg(claimed);
    if (waybillShipped > 0)
        lines << u"运单号已用于其他订单的勾选行: %1, 不发货"_s.arg(waybillShipped);
    if (!heldByHand.isEmpty())
        lines << u"手动勾选的待确认订单, 将照样发货 (%1):\r\n"_s.arg(heldByHand.size()) +
                     heldByHand.join(u"\r\n"_s);
    if (!mismatchedByHand.isEmpty())
        lines << u"运单号与快递公司不符, 手动勾选后照样发货: 订单 "_s +
                     mismatchedByHand.join(u'、');
    if (!refundByHand.isEmpty())
        lines << u"买家申请退款, 手动勾选: 订单 "_s + refundByHand.join(u'、');
    return lines.join(u"\r\n"_s);
}

QString BatchShippingRun::refundQuestion(const QList<PlannedShipment> &plan)
{
    QStringList orders;
    for (const PlannedShipment &shipment : plan) {
        if (shipment.flag == PlannedShipment::Flag::RefundByHand)
            orders.append(shipment.orderNumber);
    }
    if (orders.isEmpty())
        return {};
    return u"以下订单的买家已申请退款, 确定仍要发货吗?\r\n订单 "_s + orders.join(u'、') +
           u"\r\n\r\n发货前仍会核对发货页面: 页面显示\"买家已申请退款\"的订单不会发货."_s;
}

QString BatchShippingRun::progressText(const QString &orderNumber, const QString &shippingMethod,
                                       const QString &company, const QString &waybill)
{
    return QStringLiteral("正在发货中...(订单号:") + orderNumber + QStringLiteral(")\r\n") +
           shippingMethod + QStringLiteral("，物流公司:") + company + QStringLiteral("，运单号：") +
           waybill;
}

QString BatchShippingRun::failureText(const QString &orderNumber)
{
    return QStringLiteral("发货失败.订单号:") + orderNumber +
           QStringLiteral("\r\n\r\n原因可能如下:"
                          "\r\n1.该订单非买家已付款，等待卖家发货状态。"
                          "\r\n2.网络不稳定造成，请检查一下网络是否正常。"
                          "\r\n3.内置浏览器无法正常打开淘宝的发货页面,请检查网络或代理设置。"
                          "\r\n4.登录时间过长，淘宝会话超时,请重新登录。");
}

QString BatchShippingRun::sessionEndedText()
{
    return QStringLiteral("淘宝登录已失效, 批量发货已停止.\r\n"
                          "请重新登录卖号, 再点\"开始批量发货\": 还没有发货的订单仍保持勾选, "
                          "程序会先核对结果未知的订单, 不会重复发货.");
}

QString BatchShippingRun::nothingTickedText()
{
    return QStringLiteral("请勾选要批量发货的订单.");
}

QString BatchShippingRun::finishedText()
{
    return QStringLiteral("完成批量发货，请确认.");
}

BatchShippingRun::Services ConsignServices(ConsignDriver &driver, Store &store)
{
    BatchShippingRun::Services services;
    services.ship = [&driver](const ShipmentRow &row) { return driver.ship(row); };
    services.verdict = [&driver](const QString &orderNumber) {
        return driver.journal().verdict(orderNumber);
    };
    services.shippedWaybills = [&driver](const QStringList &waybills) {
        return driver.journal().confirmedWaybills(waybills);
    };
    services.kindOf = [&store](const QString &method, const QString &company) {
        StoreQuery query(store);
        const ShipmentPlan plan = PlanShipment(
            method, IsVirtualGoods(method) ? CompanyKeys() : LookupCompany(query, company));
        return plan.kind == ShipmentKind::NotInTable
                   ? QStringLiteral("物流公司不在表中")
                   : ShipmentKindText(ShipmentKindToken(plan.kind));
    };
    return services;
}
