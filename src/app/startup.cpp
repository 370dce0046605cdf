#include "app/startup.h"

#include "app/accountadminwindow.h"
#include "app/accounteditdialog.h"
#include "app/configdialog.h"
#include "app/datamodule.h"
#include "app/logisticswindow.h"
#include "app/mainwindow.h"
#include "app/splashwindow.h"
#include "base/messagebox.h"
#include "store/accountregistry.h"
#include "store/datafolder.h"
#include "textutil/apperror.h"

namespace {
const QString errorCaption = QStringLiteral("错误");
}

Startup::Startup(const AppContext &context)
    : m_context(context)
{}

Startup::~Startup() = default;

bool Startup::begin()
{
    m_splash = std::make_unique<SplashWindow>(m_context.appTitle);
    if (!openDataModule())
        return false;
    connect(m_splash.get(), &SplashWindow::mainWindowDue, this, &Startup::createMainWindow);
    m_splash->show();
    return true;
}

bool Startup::openDataModule()
{
    try {
        QString problem;
        if (!DataFolder::prepare(m_context.dataFolder, m_context.programFolder, &problem))
            throw AppError(problem);
        m_data = std::make_unique<DataModule>(m_context.dataFolder);
    } catch (const AppError &error) {
        MessageBox::error(error.message(), errorCaption);
        return false;
    }
    createDialogs();
    return true;
}

void Startup::createDialogs()
{
    m_accounts = std::make_unique<AccountRegistry>(m_data->store(), m_data->keys());
    m_accountModi = std::make_unique<AccountEditDialog>(*m_accounts);
    m_accountAdmin = std::make_unique<AccountAdminWindow>(*m_accounts, *m_accountModi);
    m_config = std::make_unique<ConfigDialog>(m_data->store());
    m_courierRules =
        CourierRules::load(m_context.programFolder + QLatin1String(CourierRules::fileName));
    m_logistics = std::make_unique<LogisticsWindow>(m_data->store(), m_courierRules);
}

void Startup::reportCourierRules()
{
    if (m_courierRulesReported || m_courierRules.problems().isEmpty())
        return;
    m_courierRulesReported = true;
    MessageBox::warning(m_courierRules.problemSummary() +
                            QStringLiteral("\n\n\"快递公司列表\"中也列出这些问题."),
                        QStringLiteral("运单号规则"));
}

void Startup::createMainWindow()
{
    reportCourierRules();
    try {
        ShellDialogs dialogs;
        dialogs.accountAdmin = m_accountAdmin.get();
        dialogs.config = m_config.get();
        dialogs.logistics = m_logistics.get();
        dialogs.courierRules = &m_courierRules;
        m_mainWindow = std::make_unique<MainWindow>(m_context, *m_data, dialogs);
        if (m_splash)
            m_splash.release()->deleteLater(); // this may run inside the splash's own timer
        m_mainWindow->showAtStart();
        if (!m_mainWindow->startError().isEmpty())
            throw AppError(m_mainWindow->startError());
    } catch (const AppError &error) {
        MessageBox::error(error.message(), errorCaption);
        emit programEndRequested(1);
        return;
    }
    emit mainWindowShown(m_mainWindow.get());
}
