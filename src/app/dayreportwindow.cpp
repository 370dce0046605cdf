#include "app/dayreportwindow.h"

#include "app/boxprompts.h"
#include "app/columnfitter.h"
#include "exchange/listexport.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DayReportWindow::DayReportWindow(QWidget *parent)
    : QDialog(parent)
    , m_model(new QStandardItemModel(this))
    , m_view(new QTreeView(this))
{
    setObjectName(u"TfrmDayReport"_s);
    setWindowTitle(u"今日发货报告"_s);
    setModal(false);
    resize(1100, 520);
    m_model->setHorizontalHeaderLabels(captions());
    m_view->setObjectName(u"_DayReport"_s);
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setAlternatingRowColors(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ColumnFitter::attach(m_view)->setWideColumns({u"说明"_s});

    auto *exportButton = new QPushButton(u"导出CSV(&E)..."_s, this);
    exportButton->setObjectName(u"_DayReportExport"_s);
    auto *close = new QPushButton(u"关闭(&C)"_s, this);
    close->setObjectName(u"_DayReportClose"_s);
    exportButton->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(exportButton, &QPushButton::clicked, this, &DayReportWindow::exportReport);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
}

QStringList DayReportWindow::captions()
{
    return {u"帐号"_s,     u"步骤"_s,   u"结果"_s, u"订单号"_s,
            u"物流公司"_s, u"运单号"_s, u"说明"_s, u"用时(秒)"_s};
}

void DayReportWindow::showReport(const QList<DayReportLine> &lines)
{
    m_model->removeRows(0, m_model->rowCount());
    for (const DayReportLine &line : lines) {
        QList<QStandardItem *> cells;
        for (const QString &text :
             {line.account, line.step, line.result, line.order, line.company, line.waybill,
              line.note,
              line.milliseconds < 0 ? QString()
                                    : QString::number(double(line.milliseconds) / 1000, 'f', 1)}) {
            auto *cell = new QStandardItem(text);
            cell->setToolTip(text);
            cells.append(cell);
        }
        if (line.result == u"发货失败"_s ||
            line.result == QString::fromUtf8(DayRun::nearDeadlineResult))
            cells.at(2)->setForeground(Qt::red);
        else if (line.result == u"待核对"_s)
            cells.at(2)->setForeground(QColor(255, 140, 0));
        m_model->appendRow(cells);
    }
}

void DayReportWindow::exportReport()
{
    static_cast<void>(ExportCSV(BoxPrompts::shared(), *m_model, u"今日发货报告"_s,
                                ExportRecord::CaptionAndCells));
}
