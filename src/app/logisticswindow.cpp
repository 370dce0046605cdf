#include "app/logisticswindow.h"

#include "app/boxprompts.h"
#include "base/messagebox.h"
#include "exchange/listexport.h"
#include "views/tooltiptext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

LogisticsListModel::LogisticsListModel(const CourierRules &rules, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rules(rules)
{}

int LogisticsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_companies.size());
}

int LogisticsListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant LogisticsListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LogisticsCompany &company = m_companies.at(index.row());
    if (index.column() == RulesColumn) {
        if (role == Qt::DisplayRole)
            return m_rules.ruleCount(company.companyName);
        if (role == Qt::ToolTipRole && m_rules.ruleCount(company.companyName) == 0)
            return QStringLiteral("没有运单号规则: 不检查这家快递公司的运单号");
        return {};
    }
    const QString &text = index.column() == 0 ? company.buttonId : company.companyName;
    if (role == Qt::DisplayRole)
        return text;
    if (role == Qt::ToolTipRole)
        return PlainToolTip(text);
    if (role == Qt::DecorationRole && index.column() == 0)
        return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return {};
}

QVariant LogisticsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The rules count shows on screen only: the export keeps its two fields.
    if (role == Qt::UserRole)
        return section == RulesColumn;
    if (role != Qt::DisplayRole)
        return {};
    if (section == RulesColumn)
        return QStringLiteral("运单号规则");
    if (section == 0)
        return QStringLiteral("编码");
    if (section == 1)
        return QStringLiteral("快递公司名称");
    return {};
}

void LogisticsListModel::setCompanies(std::vector<LogisticsCompany> companies)
{
    beginResetModel();
    m_companies = std::move(companies);
    endResetModel();
}

namespace {
QToolButton *addToolButton(QToolBar *toolbar, const char *name, const QString &caption)
{
    auto *button = new QToolButton(toolbar);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    toolbar->addWidget(button);
    return button;
}
} // namespace

LogisticsWindow::LogisticsWindow(Store &store, CourierRules rules, QWidget *parent)
    : QDialog(parent)
    , m_query(store)
    , m_rules(std::move(rules))
    , m_model(m_rules, this)
{
    setObjectName(QStringLiteral("TfrmLogistics"));
    setWindowTitle(QStringLiteral("快递公司列表"));
    setModal(true);
    resize(527, 375);

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("_SourceToolbar"));
    connect(addToolButton(toolbar, "_LoginSource", QStringLiteral("退出")), &QToolButton::clicked,
            this, &LogisticsWindow::closeWindow);
    toolbar->addSeparator();
    connect(addToolButton(toolbar, "RzToolButton1", QStringLiteral("导出")), &QToolButton::clicked,
            this, &LogisticsWindow::exportList);
    toolbar->addSeparator();
    toolbar->addWidget(new QLabel(QStringLiteral("关键字: "), toolbar));
    m_keyword = new QLineEdit(toolbar);
    m_keyword->setObjectName(QStringLiteral("_SourceKeyword"));
    toolbar->addWidget(m_keyword);
    connect(addToolButton(toolbar, "RzToolButton2", QStringLiteral("搜索")), &QToolButton::clicked,
            this, &LogisticsWindow::search);

    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("RzListView"));
    m_list->setModel(&m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(0, 90);
    m_list->setColumnWidth(1, 200);
    m_list->setColumnWidth(LogisticsListModel::RulesColumn, 80);
    buildPopupMenu();
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popupMenu->popup(m_list->viewport()->mapToGlobal(at)); });

    // The tester: a number as a supplier typed it, checked as the batch checks it.
    auto *tester = new QHBoxLayout;
    tester->setContentsMargins(4, 4, 4, 4);
    tester->addWidget(new QLabel(QStringLiteral("测试运单号: "), this));
    m_waybill = new QLineEdit(this);
    m_waybill->setObjectName(QStringLiteral("_WaybillTest"));
    tester->addWidget(m_waybill, 1);
    auto *check = new QToolButton(this);
    check->setObjectName(QStringLiteral("_WaybillCheck"));
    check->setText(QStringLiteral("检查"));
    tester->addWidget(check);
    connect(check, &QToolButton::clicked, this, &LogisticsWindow::checkWaybill);
    connect(m_waybill, &QLineEdit::returnPressed, this, &LogisticsWindow::checkWaybill);
    m_waybillResult = new QLabel(this);
    m_waybillResult->setObjectName(QStringLiteral("_WaybillResult"));
    m_waybillResult->setWordWrap(true);
    m_waybillResult->setContentsMargins(4, 0, 4, 4);
    // The rules the program could not use, and what it uses instead: the start-up box said it once.
    auto *rulesProblems = new QLabel(this);
    rulesProblems->setObjectName(QStringLiteral("_RulesProblems"));
    rulesProblems->setWordWrap(true);
    rulesProblems->setContentsMargins(4, 4, 4, 0);
    QPalette red = rulesProblems->palette();
    red.setColor(QPalette::WindowText, Qt::darkRed);
    rulesProblems->setPalette(red);
    rulesProblems->setText(m_rules.problemSummary());
    rulesProblems->setToolTip(PlainToolTip(m_rules.problems().join(u'\n')));
    rulesProblems->setVisible(!m_rules.problems().isEmpty());

    auto *statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    m_total = new QLabel(statusBar);
    m_total->setObjectName(QStringLiteral("_PanelSource_Total"));
    m_total->setMinimumWidth(50);
    statusBar->addWidget(m_total);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_list, 1);
    layout->addWidget(rulesProblems);
    layout->addLayout(tester);
    layout->addWidget(m_waybillResult);
    layout->addWidget(statusBar);
}

void LogisticsWindow::buildPopupMenu()
{
    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("_PopupMenu"));
    QMenu *copy = m_popupMenu->addMenu(QStringLiteral("复制文本 "));
    const auto addCopy = [this, copy](const QString &caption, int tag) {
        connect(copy->addAction(caption), &QAction::triggered, this,
                [this, tag] { copyCells(tag); });
    };
    addCopy(QStringLiteral("复制 编码           "), -1);
    addCopy(QStringLiteral("复制 快递公司名称"), 0);
    m_popupMenu->addSeparator();
    connect(m_popupMenu->addAction(QStringLiteral("导出(&E)...             ")), &QAction::triggered,
            this, &LogisticsWindow::exportList);
}

QItemSelectionModel *LogisticsWindow::selection() const
{
    return m_list->selectionModel();
}

void LogisticsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QWidget *owner = parentWidget() ? parentWidget() : QApplication::activeWindow();
        owner && owner != this)
        move(owner->frameGeometry().center() - rect().center());
    refreshList();
}

void LogisticsWindow::refreshList()
{
    RunCommand([this] {
        m_model.setCompanies(FindCompanies(m_query, m_keyword->text()));
        m_total->setText(ShownCountText(m_model.rowCount()));
    });
}

void LogisticsWindow::copyCells(int tag)
{
    CopySelectedCells(*selection(), tag);
}

void LogisticsWindow::checkWaybill()
{
    const QModelIndexList rows = selection()->selectedRows(1);
    const QString company = rows.isEmpty() ? QString() : rows.first().data().toString();
    m_waybillResult->setText(m_rules.describe(company, m_waybill->text()));
}

void LogisticsWindow::closeWindow()
{
    close();
}

void LogisticsWindow::exportList()
{
    RunCommand([this] {
        ExportCSV(BoxPrompts::shared(), m_model, QStringLiteral("快递_"),
                  ExportRecord::CaptionAndCells);
    });
}

void LogisticsWindow::search()
{
    refreshList();
}
