#include "updater/updatewindow.h"

#include "store/datafolder.h"
#include "updater/updateprompt.h"
#include "updater/updatetext.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr int gridRowHeight = 18;
constexpr int itemColumn = 0;
constexpr int stateColumn = 1;
constexpr int downloadRow = 0; // the first row under the header row
constexpr int rulesRow = 1;

[[nodiscard]] int progressValue(qint64 bytes)
{
    return static_cast<int>(std::clamp<qint64>(bytes, 0, std::numeric_limits<int>::max()));
}

} // namespace

UpdateWindow::UpdateWindow(const QString &programFolder, QWidget *parent)
    : QWidget(parent)
    , m_run(programFolder)
    , m_title(new QLabel(UpdateText::waiting()))
    , m_grid(new QTableWidget(2, 2))
    , m_message(new QLabel(UpdateText::updating()))
    , m_progress(new QProgressBar)
    , m_cancel(new QPushButton(UpdateText::cancel()))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(UpdateText::windowCaption());
    setFixedSize(481, 386);

    auto *header = new QWidget;
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, Qt::white);
    header->setPalette(headerPalette);
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(48, 48));
    auto *headerLine = new QLabel(UpdateText::headerLine());
    QFont bold = headerLine->font();
    bold.setBold(true);
    headerLine->setFont(bold);
    m_title->setObjectName(QStringLiteral("_Title"));
    auto *headerText = new QVBoxLayout;
    headerText->addWidget(headerLine);
    headerText->addWidget(m_title);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(picture);
    headerLayout->addLayout(headerText, 1);

    m_grid->setObjectName(QStringLiteral("_StringGrid"));
    m_grid->setHorizontalHeaderLabels({UpdateText::itemColumn(), UpdateText::stateColumn()});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setFixedHeight(gridRowHeight);
    m_grid->verticalHeader()->setDefaultSectionSize(gridRowHeight);
    m_grid->setColumnWidth(itemColumn, 259);
    m_grid->setColumnWidth(stateColumn, 194);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFocusPolicy(Qt::NoFocus);

    m_message->setObjectName(QStringLiteral("_MsgCaption"));
    m_message->setWordWrap(true); // a failure says what to do
    m_progress->setObjectName(QStringLiteral("_ProgressBar"));
    m_progress->setTextVisible(false);
    auto *stateBox = new QGroupBox(UpdateText::stateGroup());
    auto *stateLayout = new QVBoxLayout(stateBox);
    stateLayout->addWidget(m_message);
    stateLayout->addWidget(m_progress);

    m_cancel->setObjectName(QStringLiteral("_Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);

    auto *body = new QVBoxLayout;
    body->addWidget(m_grid, 1);
    body->addWidget(stateBox);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addLayout(body, 1);
    body->setContentsMargins(9, 9, 9, 9);

    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(&m_run, &UpdateRun::statusChanged, this,
            [this](const QString &title, const QString &message) {
                m_title->setText(title);
                m_message->setText(message);
            });
    connect(&m_run, &UpdateRun::itemTextChanged, this,
            [this](const QString &text) { setGridCell(downloadRow, itemColumn, text); });
    connect(&m_run, &UpdateRun::itemStateChanged, this,
            [this](const QString &state) { setGridCell(downloadRow, stateColumn, state); });
    connect(&m_run, &UpdateRun::rulesStateChanged, this,
            [this](const QString &item, const QString &state) {
                setGridCell(rulesRow, itemColumn, item);
                setGridCell(rulesRow, stateColumn, state);
            });
    connect(&m_run, &UpdateRun::progressStarted, this, [this](qint64 maximum) {
        m_progress->setRange(0, progressValue(maximum));
        m_progress->setValue(0);
    });
    connect(&m_run, &UpdateRun::progressMade, this,
            [this](qint64 position) { m_progress->setValue(progressValue(position)); });
    connect(&m_run, &UpdateRun::finished, this, &UpdateWindow::runFinished);

    m_timer->setObjectName(QStringLiteral("Timer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &UpdateWindow::startRun);
    m_timer->start();
}

void UpdateWindow::setGridCell(int row, int column, const QString &text)
{
    m_grid->setItem(row, column, new QTableWidgetItem(text));
}

void UpdateWindow::startRun()
{
    m_timer->stop();
    m_run.start();
}

void UpdateWindow::runFinished(UpdateRun::Ending ending)
{
    if (m_closeAfterRun) {
        close();
        return;
    }
    switch (ending) {
    case UpdateRun::Ending::MainProgramMissing:
        UpdatePrompt::show(this, {QMessageBox::Warning, UpdateText::errorCaption(),
                                  UpdateText::mainProgramMissing(), QMessageBox::Ok});
        close();
        return;
    case UpdateRun::Ending::InstalledByPackage:
        UpdatePrompt::show(this, {QMessageBox::Information, UpdateText::onlineUpgradeCaption(),
                                  DataFolder::packageUpdateNotice(), QMessageBox::Ok});
        close();
        return;
    case UpdateRun::Ending::FolderNotWritable:
        UpdatePrompt::show(this, {QMessageBox::Warning, UpdateText::onlineUpgradeCaption(),
                                  DataFolder::folderNotWritableNotice(m_run.programFolder()),
                                  QMessageBox::Ok});
        close();
        return;
    case UpdateRun::Ending::UpToDate:
    case UpdateRun::Ending::ServerUnreachable: {
        m_progress->hide();
        m_cancel->setText(UpdateText::done());
        const bool upToDate = ending == UpdateRun::Ending::UpToDate;
        m_installedNothing = !upToDate;
        UpdatePrompt::show(this, {upToDate ? QMessageBox::Information : QMessageBox::Warning,
                                  UpdateText::onlineUpgradeCaption(), m_message->text(),
                                  QMessageBox::Ok});
        close();
        return;
    }
    case UpdateRun::Ending::Installed:
    case UpdateRun::Ending::NotInstalled:
        m_progress->hide();
        m_cancel->setText(UpdateText::done());
        m_installedNothing = ending == UpdateRun::Ending::NotInstalled;
        return;
    case UpdateRun::Ending::Cancelled:
        close();
        return;
    }
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    if (m_run.isRunning()) {
        // The run ends first; the window then closes without starting the main program.
        m_closeAfterRun = true;
        m_run.cancel();
        event->ignore();
        return;
    }
    m_timer->stop();
    if (m_cancel->text() == UpdateText::done() && !m_closeAfterRun) {
        const QMessageBox::StandardButton answer = UpdatePrompt::show(
            this, {QMessageBox::Question, UpdateText::onlineUpgradeCaption(),
                   m_installedNothing ? UpdateText::startUnchangedProgramQuestion()
                                      : UpdateText::startProgramQuestion(),
                   QMessageBox::Yes | QMessageBox::No});
        if (answer == QMessageBox::Yes) {
            const QString program = m_run.mainExecutablePath();
            QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
        }
    }
    event->accept();
}
