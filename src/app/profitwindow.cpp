#include "app/profitwindow.h"

#include "app/boxprompts.h"
#include "app/columnfitter.h"
#include "base/filedialog.h"
#include "base/messagebox.h"
#include "exchange/listexport.h"
#include "textutil/apperror.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QValueAxis>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The chart shows yuan; the sums stay in Money.
double yuan(Money amount)
{
    return static_cast<double>(amount.units()) / Money::unitsPerYuan;
}

QPushButton *addButton(QWidget &parent, QBoxLayout &row, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, &parent);
    button->setObjectName(QLatin1String(name));
    row.addWidget(button);
    return button;
}

QDateEdit *addDate(QWidget &parent, QBoxLayout &row, const char *name, const QDate &date)
{
    auto *edit = new QDateEdit(date, &parent);
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"yyyy-MM-dd"_s);
    row.addWidget(edit);
    return edit;
}

} // namespace

ProfitWindow::ProfitWindow(Store &store, const QStringList &accounts, const QString &current,
                           QWidget *parent, QDate from, QDate to)
    : QDialog(parent)
    , m_store(store)
    , m_account(new QComboBox(this))
    , m_summary(new QLabel(this))
    , m_chartView(new QChartView(this))
    , m_model(new QStandardItemModel(this))
    , m_days(new QTableView(this))
    , m_total(new QTableView(this))
{
    setObjectName(u"TfrmProfit"_s);
    setWindowTitle(u"经营概况"_s);
    resize(1000, 720);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"日期:"_s, this));
    const QDate today = QDate::currentDate();
    m_from = addDate(*this, *top, "_ProfitFrom", from.isValid() ? from : today.addDays(-6));
    top->addWidget(new QLabel(u"至"_s, this));
    m_to = addDate(*this, *top, "_ProfitTo", to.isValid() ? to : today);
    top->addWidget(new QLabel(u"卖家账号:"_s, this));
    m_account->setObjectName(u"_ProfitAccount"_s);
    m_account->addItem(u"全部账号"_s, QString());
    for (const QString &account : accounts)
        m_account->addItem(account, account);
    m_account->setCurrentIndex(std::max(0, m_account->findData(current)));
    top->addWidget(m_account);
    connect(addButton(*this, *top, "_ProfitRefresh", u"统计(&S)"_s), &QPushButton::clicked, this,
            &ProfitWindow::refresh);
    top->addStretch();
    layout->addLayout(top);

    m_summary->setObjectName(u"_ProfitSummary"_s);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);

    m_chartView->setObjectName(u"_ProfitChart"_s);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(300);
    layout->addWidget(m_chartView, 3);

    // The days scroll; their 合计 stays beneath them, in the same columns.
    for (QTableView *table : {m_days, m_total}) {
        table->setModel(m_model);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
    }
    m_days->setObjectName(u"_ProfitList"_s);
    m_total->setObjectName(u"_ProfitTotal"_s);
    m_total->horizontalHeader()->hide();
    m_total->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_total->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_total->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Its columns follow the days', the stretched last one too.
    m_total->horizontalHeader()->setStretchLastSection(false);
    const auto alignTotal = [this] {
        for (int column = 0; column < m_model->columnCount(); ++column)
            m_total->setColumnWidth(column, m_days->columnWidth(column));
    };
    connect(m_days->horizontalHeader(), &QHeaderView::sectionResized, m_total, alignTotal);
    connect(m_days->horizontalHeader(), &QHeaderView::geometriesChanged, m_total, alignTotal);
    connect(m_model, &QAbstractItemModel::modelReset, m_total, alignTotal, Qt::QueuedConnection);
    connect(m_days->horizontalScrollBar(), &QScrollBar::valueChanged,
            m_total->horizontalScrollBar(), &QScrollBar::setValue);
    ColumnFitter::attach(m_days)->fitAlso(m_total);
    auto *list = new QVBoxLayout;
    list->setSpacing(0);
    list->addWidget(m_days, 1);
    list->addWidget(m_total);
    layout->addLayout(list, 2);

    auto *foot = new QHBoxLayout;
    foot->addStretch();
    connect(addButton(*this, *foot, "_ProfitExport", u"导出(&E)..."_s), &QPushButton::clicked, this,
            [this] {
                RunCommand([this] {
                    ExportCSV(BoxPrompts::shared(), *m_model, u"经营概况_"_s,
                              ExportRecord::CaptionAndCells);
                });
            });
    connect(addButton(*this, *foot, "_ProfitExportChart", u"导出图表(&P)..."_s),
            &QPushButton::clicked, this, &ProfitWindow::exportChart);
    connect(addButton(*this, *foot, "_ProfitClose", u"关闭(&C)"_s), &QPushButton::clicked, this,
            &QDialog::accept);
    layout->addLayout(foot);

    refresh();
}

QChart &ProfitWindow::chart() const
{
    return *m_chartView->chart();
}

void ProfitWindow::refresh()
{
    if (m_from->date() > m_to->date()) {
        MessageBox::warning(u"开始日期不能晚于结束日期"_s);
        return;
    }
    RunCommand([this] {
        m_report = ProfitReport::read(m_store, m_from->date(), m_to->date(),
                                      m_account->currentData().toString());
        showReport();
    });
}

void ProfitWindow::showReport()
{
    m_summary->setText(m_report.summaryText());

    m_model->clear();
    m_model->setHorizontalHeaderLabels(ProfitReport::headers());
    const auto appendRow = [this](const ProfitFigures &figures) {
        QList<QStandardItem *> items;
        for (const QString &cell : ProfitReport::cells(figures)) {
            auto *item = new QStandardItem(cell);
            // Counts and amounts line up by their last digit; the day or 合计 reads from the left.
            if (!items.isEmpty())
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items.append(item);
        }
        m_model->appendRow(items);
    };
    for (const ProfitFigures &day : m_report.days())
        appendRow(day);
    appendRow(m_report.total());
    const int totalRow = m_model->rowCount() - 1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_days->setRowHidden(row, row == totalRow);
        m_total->setRowHidden(row, row != totalRow);
    }
    m_total->setFixedHeight(m_total->verticalHeader()->defaultSectionSize() +
                            2 * m_total->frameWidth());

    // The chart takes the same days as the list: profit as bars, orders sold as a line.
    auto chart = std::make_unique<QChart>();
    chart->setTitle(u"每日利润"_s);
    auto *profit = new QBarSet(u"利润 (元)"_s);
    auto *sold = new QLineSeries;
    sold->setName(u"销售单数"_s);
    QStringList days;
    for (const ProfitFigures &day : m_report.days()) {
        profit->append(yuan(day.profit()));
        sold->append(static_cast<qreal>(days.size()), day.sold);
        days.append(day.day.toString(u"MM-dd"_s));
    }
    auto *bars = new QBarSeries;
    bars->append(profit);
    chart->addSeries(bars);
    chart->addSeries(sold);
    auto *dayAxis = new QBarCategoryAxis;
    dayAxis->append(days);
    chart->addAxis(dayAxis, Qt::AlignBottom);
    bars->attachAxis(dayAxis);
    sold->attachAxis(dayAxis);
    auto *profitAxis = new QValueAxis;
    profitAxis->setTitleText(u"利润 (元)"_s);
    chart->addAxis(profitAxis, Qt::AlignLeft);
    bars->attachAxis(profitAxis);
    auto *countAxis = new QValueAxis;
    countAxis->setTitleText(u"单数"_s);
    countAxis->setLabelFormat(u"%d"_s);
    chart->addAxis(countAxis, Qt::AlignRight);
    sold->attachAxis(countAxis);
    // The ranges from the figures, zero always inside: a range of days without sales or profit
    // still gets a scale (an empty range has none to make nice).
    double lowest = 0;
    double highest = 0;
    int most = 0;
    for (const ProfitFigures &day : m_report.days()) {
        lowest = std::min(lowest, yuan(day.profit()));
        highest = std::max(highest, yuan(day.profit()));
        most = std::max(most, day.sold);
    }
    profitAxis->setRange(lowest, highest > lowest ? highest : lowest + 10);
    // Up to 10 at least: the chart keeps room for a label "..." beside the axis title, and
    // labels of one digit would leave the title too little, which it cuts.
    countAxis->setRange(0, std::max(most, 10));
    profitAxis->applyNiceNumbers();
    countAxis->applyNiceNumbers();
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The view takes the new chart and gives the one it showed back.
    const std::unique_ptr<QChart> previous(m_chartView->chart());
    m_chartView->setChart(chart.release());
}

bool ProfitWindow::saveChart(const QString &path) const
{
    return m_chartView->grab().save(path, "PNG");
}

void ProfitWindow::exportChart()
{
    const QString path = FileDialog::getSaveFileName(
        u"导出图表"_s, u"PNG 图片(*.png)|*.png"_s, u"png"_s,
        u"经营概况_"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".png"_s);
    if (path.isEmpty())
        return;
    if (!saveChart(path)) {
        MessageBox::error(u"无法写入文件 "_s + path);
        return;
    }
    MessageBox::information(u"完成图表导出,请确认."_s);
}
