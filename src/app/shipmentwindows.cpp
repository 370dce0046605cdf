#include "app/shipmentwindows.h"

#include "app/boxprompts.h"
#include "app/columnfitter.h"
#include "base/messagebox.h"
#include "exchange/listexport.h"
#include "shipping/batchshipping.h"
#include "shipping/consignpage.h"
#include "shipping/parcelwatch.h"
#include "shipping/shipmentjournal.h"
#include "views/refunddesk.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QTableView *addTable(QDialog &dialog, QStandardItemModel *model, const char *name)
{
    auto *table = new QTableView(&dialog);
    table->setObjectName(QLatin1String(name));
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    ColumnFitter::attach(table);
    return table;
}

QPushButton *addButton(QDialog &dialog, QBoxLayout &row, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, &dialog);
    button->setObjectName(QLatin1String(name));
    row.addWidget(button);
    return button;
}

// The search box and its button above a window's list.
void addSearchRow(QDialog &dialog, QVBoxLayout &layout, QLineEdit &keyword, const char *searchName,
                  const QString &placeholder, const std::function<void()> &search)
{
    auto *row = new QHBoxLayout;
    keyword.setPlaceholderText(placeholder);
    row->addWidget(&keyword);
    QObject::connect(addButton(dialog, *row, searchName, u"搜索"_s), &QPushButton::clicked, &dialog,
                     search);
    QObject::connect(&keyword, &QLineEdit::returnPressed, &dialog, search);
    layout.addLayout(row);
}

// The export and close buttons at the foot of the windows.
void addFootButtons(QDialog &dialog, QVBoxLayout &layout, QStandardItemModel *model,
                    const char *exportName, const char *closeName, const QString &filePrefix)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    QObject::connect(addButton(dialog, *row, exportName, u"导出(&E)..."_s), &QPushButton::clicked,
                     &dialog, [model, filePrefix] {
                         RunCommand([&] {
                             ExportCSV(BoxPrompts::shared(), *model, filePrefix,
                                       ExportRecord::CaptionAndCells);
                         });
                     });
    QObject::connect(addButton(dialog, *row, closeName, u"关闭(&C)"_s), &QPushButton::clicked,
                     &dialog, &QDialog::accept);
    layout.addLayout(row);
}

QList<QStandardItem *> appendRow(QStandardItemModel &model, const QStringList &cells)
{
    QList<QStandardItem *> items;
    for (const QString &cell : cells)
        items.append(new QStandardItem(cell));
    model.appendRow(items);
    return items;
}

} // namespace

ShipmentPreviewDialog::ShipmentPreviewDialog(const QList<PlannedShipment> &plan, QWidget *parent)
    : QDialog(parent)
    , m_model(new QStandardItemModel(this))
{
    setObjectName(u"TfrmShipmentPreview"_s);
    setWindowTitle(u"发货预览"_s);
    resize(760, 420);
    m_model->setHorizontalHeaderLabels({u"订单号"_s, u"收货人"_s, u"发货类型"_s, u"发货方式"_s,
                                        u"物流公司"_s, u"运单号码"_s, u"标记"_s});
    for (const PlannedShipment &shipment : plan)
        appendRow(*m_model,
                  {shipment.orderNumber, shipment.receiver, shipment.kind, shipment.shippingMethod,
                   shipment.company, shipment.waybill, shipment.note});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(addTable(*this, m_model, "_PreviewList"));
    addFootButtons(*this, *layout, m_model, "_ExportPreview", "_ClosePreview", u"发货预览_"_s);
}

ShipmentJournalWindow::ShipmentJournalWindow(ShipmentJournal &journal, QWidget *parent)
    : QDialog(parent)
    , m_journal(journal)
    , m_keyword(new QLineEdit(this))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(u"TfrmShipmentJournal"_s);
    setWindowTitle(u"发货记录"_s);
    resize(900, 480);

    auto *layout = new QVBoxLayout(this);
    m_keyword->setObjectName(u"_JournalKeyword"_s);
    addSearchRow(*this, *layout, *m_keyword, "_JournalSearch",
                 u"输入订单号、运单号码、物流公司或账号进行搜索"_s, [this] { refresh(); });
    layout->addWidget(addTable(*this, m_model, "_JournalList"));
    addFootButtons(*this, *layout, m_model, "_ExportJournal", "_CloseJournal", u"发货记录_"_s);
    refresh();
}

void ShipmentJournalWindow::refresh()
{
    m_model->clear();
    m_model->setHorizontalHeaderLabels({u"提交时间"_s, u"订单号"_s, u"卖家账号"_s, u"发货类型"_s,
                                        u"发货方式"_s, u"物流公司"_s, u"运单号码"_s, u"状态"_s,
                                        u"说明"_s, u"结果时间"_s});
    RunCommand([this] {
        for (const JournalEntry &entry : m_journal.entries(m_keyword->text()))
            appendRow(*m_model, {entry.postedTime, entry.orderNumber, entry.sellerNick,
                                 ShipmentKindText(entry.kind), entry.shippingMethod, entry.company,
                                 entry.waybill, JournalState::displayText(entry.state),
                                 entry.reason, entry.settledTime});
    });
}

RefundWindow::RefundWindow(RefundDesk &desk, QString accountShort, PaneFilter filter,
                           AssociationMode mode, QWidget *parent)
    : QDialog(parent)
    , m_desk(desk)
    , m_accountShort(std::move(accountShort))
    , m_filter(std::move(filter))
    , m_mode(mode)
    , m_keyword(new QLineEdit(this))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(u"TfrmRefunds"_s);
    setWindowTitle(u"退款处理"_s);
    resize(1000, 480);

    auto *layout = new QVBoxLayout(this);
    m_keyword->setObjectName(u"_RefundKeyword"_s);
    addSearchRow(*this, *layout, *m_keyword, "_RefundSearch",
                 u"输入订单号、采购单号、买家或运单号码进行搜索"_s, [this] { refresh(); });
    layout->addWidget(addTable(*this, m_model, "_RefundList"));
    addFootButtons(*this, *layout, m_model, "_ExportRefunds", "_CloseRefunds", u"退款处理_"_s);
    refresh();
}

void RefundWindow::refresh()
{
    m_model->clear();
    m_model->setHorizontalHeaderLabels({u"订单号"_s, u"成交日期"_s, u"买家"_s, u"交易状态"_s,
                                        u"退款"_s, u"采购单号"_s, u"采购单状态"_s, u"物流公司"_s,
                                        u"运单号码"_s, u"处理建议"_s});
    RunCommand([this] {
        for (const RefundCase &refund :
             m_desk.cases(m_accountShort, m_filter, m_mode, m_keyword->text()))
            appendRow(*m_model,
                      {refund.orderNumber, refund.dealTime, refund.buyerNick, refund.orderStatus,
                       refund.refundState, refund.purchaseNumber, refund.purchaseStatus,
                       refund.company, refund.waybill, refund.advice});
    });
}

ParcelWatchWindow::ParcelWatchWindow(ParcelWatch &watch, QWidget *parent)
    : QDialog(parent)
    , m_watch(watch)
    , m_days(new QSpinBox(this))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(u"TfrmParcelWatch"_s);
    setWindowTitle(u"物流跟踪"_s);
    resize(1000, 480);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"显示最近发货的订单 (天):"_s, this));
    m_days->setObjectName(u"_TraceDays"_s);
    m_days->setRange(1, 30);
    m_days->setValue(watch.days());
    top->addWidget(m_days);
    top->addStretch();
    connect(addButton(*this, *top, "_TraceRead", u"读取物流(&R)"_s), &QPushButton::clicked, this,
            &ParcelWatchWindow::readRequested);
    layout->addLayout(top);
    layout->addWidget(addTable(*this, m_model, "_TraceList"));
    addFootButtons(*this, *layout, m_model, "_TraceExport", "_TraceClose", u"物流跟踪_"_s);

    connect(m_days, &QSpinBox::valueChanged, this, [this](int days) {
        m_watch.setDays(days);
        RunCommand([this] { m_watch.reload(); });
    });
    connect(&m_watch, &ParcelWatch::rowsChanged, this, &ParcelWatchWindow::showRows);
    showRows();
}

void ParcelWatchWindow::showRows()
{
    m_model->clear();
    m_model->setHorizontalHeaderLabels(WatchRow::headers());
    for (const WatchRow &row : m_watch.rows()) {
        const QList<QStandardItem *> items = appendRow(*m_model, row.cells());
        if (row.state == WatchState::PickupOverdue) {
            for (QStandardItem *item : items)
                item->setForeground(Qt::red);
        }
    }
}
