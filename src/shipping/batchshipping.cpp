#include "batchshipping.h"

#include "messagebox.h"
#include "orderlistmodel.h"
#include "progresspanel.h"

#include "tradestatus.h"

#include <QPersistentModelIndex>

BatchShippingRun::BatchShippingRun(OrderListModel &soldList, ProgressPanel &panel, Shipper shipper)
    : m_soldList(soldList)
    , m_panel(panel)
    , m_shipper(std::move(shipper))
{}

BatchShippingRun::StartResult BatchShippingRun::start()
{
    if (m_panel.isVisible())
        return StartResult::Busy;
    for (int row = 0; row < m_soldList.rowCount(); ++row) {
        if (m_soldList.row(row).checked && !IsShippableRow(m_soldList.row(row)))
            m_soldList.setChecked(row, false);
    }
    const int ticked = m_soldList.checkedCount();
    if (ticked == 0) {
        MessageBox::warning(nothingTickedText());
        return StartResult::NothingTicked;
    }
    if (!MessageBox::question(confirmationText(ticked)))
        return StartResult::Declined;
    m_panel.clearCancelRequested();
    return StartResult::Started;
}

bool BatchShippingRun::step(bool ignoreErrors)
{
    if (m_panel.cancelRequested())
        return false;
    const int first = m_soldList.firstCheckedRow();
    if (first < 0) {
        m_panel.hide();
        MessageBox::information(finishedText());
        return false;
    }
    // The browser waits keep the event loop running: the operator may sort the list or delete
    // rows while the order ships, so the row is followed, not its position.
    const QPersistentModelIndex row(m_soldList.index(first, 0));
    const OrderRow &values = m_soldList.row(first);
    const QString orderNumber = values.subItem(OrderRow::OrderId);
    const QString shippingMethod = values.subItem(OrderRow::ShippingMethod);
    const QString company = values.subItem(OrderRow::Company);
    const QString waybill = values.subItem(OrderRow::Waybill);

    m_panel.ShowProcessPanel(ProgressPanel::SoldPane);
    m_panel.setCaption(progressText(orderNumber, shippingMethod, company, waybill));
    m_panel.show();

    const bool shipped = m_shipper(orderNumber, company, waybill, shippingMethod);
    if (shipped || ignoreErrors) {
        if (row.isValid()) {
            m_soldList.setChecked(row.row(), false);
            if (shipped)
                m_soldList.setSubItem(row.row(), OrderRow::Status, CodeToStatus(SellerShipped));
        }
        return true;
    }
    MessageBox::error(failureText(orderNumber));
    m_panel.hide();
    return false;
}

QString BatchShippingRun::confirmationText(int tickedCount)
{
    return QStringLiteral("是否开始执行批量发货?  (订单数:%1)").arg(tickedCount);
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
                          "\r\n3.本机IE无法正常访问淘宝,请尝试使用IE访问淘宝。"
                          "\r\n4.登录时间过长，淘宝会话超时,请重新登录。");
}

QString BatchShippingRun::nothingTickedText()
{
    return QStringLiteral("请勾选要批量发货的订单.");
}

QString BatchShippingRun::finishedText()
{
    return QStringLiteral("完成批量发货，请确认.");
}
