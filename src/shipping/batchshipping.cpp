#include "shipping/batchshipping.h"

#include "base/debugtrace.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "views/orderlistmodel.h"

#include "download/refundstate.h"
#include "download/tradestatus.h"
#include "shipping/consignpage.h"
#include "textutil/courierrules.h"

#include <QDir>
#include <QPersistentModelIndex>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {
QString waybillShippedNote(const QStringList &orders)
{
    return u"运单号已用于订单 "_s + orders.join(u'、') + u", 不发货"_s;
}
} // namespace

BatchShippingRun::BatchShippingRun(OrderListModel &soldList, ProgressPanel &panel,
                                   DebugTrace &trace, Services services)
    : m_soldList(soldList)
    , m_panel(panel)
    , m_trace(trace)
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

QStringList BatchShippingRun::waybillShippedElsewhere(const OrderRow &row,
                                                      const QHash<QString, QStringList> &shipped)
{
    const bool reuseChosen =
        row.hold == ShipmentHold::WaybillShippedBefore || row.hold == ShipmentHold::WaybillRepeated;
    if (reuseChosen)
        return {};
    QStringList orders = shipped.value(NormalizeWaybill(row.subItem(OrderRow::Waybill)));
    orders.removeAll(row.subItem(OrderRow::OrderId));
    return orders;
}

QList<PlannedShipment> BatchShippingRun::plan() const
{
    QStringList waybills;
    for (const OrderRow &row : m_soldList.rows()) {
        if (row.checked)
            waybills.append(row.subItem(OrderRow::Waybill));
    }
    const QHash<QString, QStringList> shipped = shippedWaybills(waybills);
    QList<PlannedShipment> planned;
    QSet<QString> orders;
    for (const OrderRow &row : m_soldList.rows()) {
        if (!row.checked)
            continue;
        PlannedShipment shipment;
        shipment.orderNumber = row.subItem(OrderRow::OrderId);
        shipment.receiver = row.subItem(OrderRow::ReceiverName);
        shipment.shippingMethod = row.subItem(OrderRow::ShippingMethod);
        shipment.company = row.subItem(OrderRow::Company);
        shipment.waybill = PostedWaybill(shipment.shippingMethod, row.subItem(OrderRow::Waybill));
        if (m_services.kindOf)
            shipment.kind = m_services.kindOf(shipment.shippingMethod, shipment.company);
        const JournalVerdict verdict = m_services.verdict ? m_services.verdict(shipment.orderNumber)
                                                          : JournalVerdict::NotShipped;
        if (orders.contains(shipment.orderNumber)) {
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
        } else if (const QStringList used = waybillShippedElsewhere(row, shipped);
                   !used.isEmpty()) {
            shipment.flag = PlannedShipment::Flag::WaybillShipped;
            shipment.note = waybillShippedNote(used);
        } else if (row.isHeld()) {
            shipment.flag =
                row.hold == ShipmentHold::BuyerRefund       ? PlannedShipment::Flag::RefundByHand
                : row.hold == ShipmentHold::WaybillMismatch ? PlannedShipment::Flag::MismatchByHand
                                                            : PlannedShipment::Flag::HeldByHand;
            shipment.holdReason = row.holdNote;
            shipment.note = u"手动勾选: "_s + row.holdNote;
        }
        orders.insert(shipment.orderNumber);
        planned.append(shipment);
    }
    return planned;
}

BatchShippingRun::StartResult BatchShippingRun::start()
{
    if (m_running || m_panel.isBusy())
        return StartResult::Busy;
    // The ticks of every row of the list count, also of rows not read yet.
    if (!m_soldList.fetchAll())
        return StartResult::Declined;
    for (int row = 0; row < m_soldList.rowCount(); ++row) {
        if (m_soldList.row(row).checked && !IsShippableRow(m_soldList.row(row)))
            m_soldList.setChecked(row, false);
    }
    if (m_soldList.checkedCount() == 0) {
        MessageBox::warning(nothingTickedText());
        return StartResult::NothingTicked;
    }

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
            MessageBox::error(sessionEndedText());
            return StartResult::SessionEnded;
        }
    }

    const QList<PlannedShipment> planned = plan();
    const auto shipCount = std::count_if(planned.cbegin(), planned.cend(),
                                         [](const PlannedShipment &s) { return s.ships(); });
    const QString details = confirmationDetails(planned);
    QString question = confirmationText(int(shipCount));
    if (!details.isEmpty())
        question += u"\r\n\r\n"_s + details;
    MessageBox::Buttons buttons = MessageBox::Yes | MessageBox::No;
    if (m_services.preview)
        buttons |= MessageBox::Open;
    for (;;) {
        const MessageBox::Button answer =
            MessageBox::show({question, MessageBox::notice(), MessageBox::Question, buttons});
        if (answer == MessageBox::Open) {
            m_services.preview(planned);
            continue;
        }
        if (answer != MessageBox::Yes)
            return StartResult::Declined;
        break;
    }
    if (const QString again = refundQuestion(planned);
        !again.isEmpty() && !MessageBox::question(again))
        return StartResult::Declined;
    m_panel.clearCancelRequested();
    setRunning(true);
    m_handledOrders.clear();
    m_summary = Summary();
    return StartResult::Started;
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
        return end();
    const int first = m_soldList.firstCheckedRow();
    if (first < 0) {
        m_panel.hide();
        MessageBox::information(summaryText());
        return end();
    }
    // The browser waits keep the event loop running: the operator may sort the list or delete
    // rows while the order ships, so the row is followed, not its position.
    const QPersistentModelIndex row(m_soldList.index(first, 0));
    const OrderRow &values = m_soldList.row(first);
    ShipmentRequest request;
    request.orderNumber = values.subItem(OrderRow::OrderId);
    request.shippingMethod = values.subItem(OrderRow::ShippingMethod);
    request.company = values.subItem(OrderRow::Company);
    request.waybill = PostedWaybill(request.shippingMethod, values.subItem(OrderRow::Waybill));
    request.sellerNick = values.subItem(OrderRow::SellerNick);
    request.purchase = {values.purchaseOrder, values.purchaseNick, values.purchaseAmount};

    if (m_handledOrders.contains(request.orderNumber)) {
        m_soldList.setChecked(first, false);
        m_trace.addLine(u"跳过: 订单 "_s + request.orderNumber +
                        u" 本批已处理 (同一订单的第二行)"_s);
        m_summary.skippedSecondRows.append(request.orderNumber);
        endOnError.dismiss();
        return true;
    }
    m_handledOrders.insert(request.orderNumber);
    // The list may be older than the journal: a waybill shipped on another order since, by this
    // batch or another program, is not posted again.
    if (const QStringList used =
            waybillShippedElsewhere(values, shippedWaybills({request.waybill}));
        !used.isEmpty()) {
        m_soldList.setChecked(first, false);
        m_trace.addLine(u"跳过: 订单 "_s + request.orderNumber + u": "_s +
                        waybillShippedNote(used));
        m_summary.waybillShipped.append(request.orderNumber);
        endOnError.dismiss();
        return true;
    }

    m_panel.ShowProcessPanel(Side::Sold);
    m_panel.setCaption(progressText(request.orderNumber, request.shippingMethod, request.company,
                                    request.waybill));
    m_panel.show();

    const ShipResult result = m_services.ship(request);
    endOnError.dismiss();
    if (!result.reason.isEmpty())
        m_trace.addLine(u"订单 "_s + request.orderNumber + u": "_s + result.reason);
    if (!result.savedPage.isEmpty())
        m_summary.savedPages.append(u"订单 "_s + request.orderNumber + u": "_s +
                                    QDir::toNativeSeparators(result.savedPage));

    bool failed = false;
    switch (result.outcome) {
    case ShipOutcome::Confirmed:
        ++m_summary.shipped;
        break;
    case ShipOutcome::NotAwaitingShipment:
        m_summary.elsewhere.append(request.orderNumber);
        break;
    case ShipOutcome::AlreadyShipped:
        m_summary.alreadyShipped.append(request.orderNumber);
        break;
    case ShipOutcome::Failed:
        m_summary.failed.append(request.orderNumber);
        failed = true;
        break;
    case ShipOutcome::Unknown:
        m_summary.unknown.append(request.orderNumber);
        failed = true;
        break;
    case ShipOutcome::ClaimedElsewhere:
        // Not a failure: the order is the other program's to ship, and this run goes on.
        m_trace.addLine(u"跳过: 订单 "_s + request.orderNumber + u" 正由另一台电脑发货"_s);
        m_summary.claimedElsewhere.append(request.orderNumber);
        break;
    case ShipOutcome::Refused:
        // The order's own waybill failed, not the run: the others ship whatever the seller chose
        // for errors.
        m_summary.refused.append(u"订单 "_s + request.orderNumber + u": "_s + result.reason);
        break;
    case ShipOutcome::RefundRequested:
        // Held for the buyer's refund; the run goes on with the other orders.
        m_summary.refundRequested.append(request.orderNumber);
        break;
    }
    if (result.sessionEnded) {
        // Every later page would be the login page too: the run stops at once, and the row of
        // this order stays ticked with the rows after it.
        m_panel.hide();
        MessageBox::error(sessionEndedText() + u"\r\n\r\n"_s + summaryLines());
        return end();
    }
    if (!failed || ignoreErrors) {
        if (row.isValid()) {
            m_soldList.setChecked(row.row(), false);
            if (result.outcome == ShipOutcome::Refused) {
                m_soldList.setHold(row.row(), ShipmentHold::WaybillRefused,
                                   u"淘宝拒绝了运单号: "_s + result.reason);
            } else if (result.outcome == ShipOutcome::RefundRequested) {
                m_soldList.setHold(row.row(), ShipmentHold::BuyerRefund, u"买家申请退款"_s);
                if (m_soldList.row(row.row()).subItem(OrderRow::Refund).isEmpty())
                    m_soldList.setSubItem(row.row(), OrderRow::Refund, RefundState::requested());
            } else if (!failed && result.outcome != ShipOutcome::ClaimedElsewhere) {
                m_soldList.setSubItem(row.row(), OrderRow::Status, CodeToStatus(SellerShipped));
                // Shipped: nothing is left for the seller to check.
                m_soldList.setHold(row.row(), ShipmentHold::None, {});
            }
        }
        // A cancel pressed during the step ends the run here: nothing more is shipped.
        if (m_panel.cancelRequested())
            return end();
        return true;
    }
    QString failure = failureText(request.orderNumber);
    if (!result.reason.isEmpty())
        failure += u"\r\n\r\n实际情况: "_s + result.reason;
    MessageBox::error(failure);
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
