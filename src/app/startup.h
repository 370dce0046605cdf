#pragma once

#include "app/appcontext.h"
#include "textutil/courierrules.h"

#include <QObject>

#include <memory>

class AccountRegistry;
class DataModule;
class AccountAdminWindow;
class AccountEditDialog;
class ConfigDialog;
class SplashWindow;
class LogisticsWindow;
class MainWindow;

// The start-up sequence: the splash window, the data module that opens the store, the dialogs
// reused for the whole run, and one second after the splash shows, the main window. Owns them
// all for the life of the process.
class Startup : public QObject
{
    Q_OBJECT

public:
    explicit Startup(const AppContext &context);
    ~Startup() override;

    // Creates the splash (hidden), the data module and the dialogs, then shows the splash, whose
    // timer creates the main window. False when the data module could not be created: its error
    // has been shown and the program must end.
    [[nodiscard]] bool begin();
    // Creates the data module and the dialogs without the splash (tests use it directly).
    [[nodiscard]] bool openDataModule();
    // Says what is wrong with the couriers' waybill rules, once, then creates and shows the main
    // window. An error on the way is shown in the "错误" box and asks to end the program.
    void createMainWindow();

    [[nodiscard]] const AppContext &context() const { return m_context; }
    [[nodiscard]] DataModule *dataModule() const { return m_data.get(); }
    [[nodiscard]] MainWindow *mainWindow() const { return m_mainWindow.get(); }
    [[nodiscard]] AccountAdminWindow *accountAdmin() const { return m_accountAdmin.get(); }
    [[nodiscard]] AccountEditDialog *accountEditor() const { return m_accountModi.get(); }
    [[nodiscard]] ConfigDialog *config() const { return m_config.get(); }
    [[nodiscard]] LogisticsWindow *logistics() const { return m_logistics.get(); }
    // The couriers' waybill rules, read once with the dialogs and shared by the whole program.
    [[nodiscard]] const CourierRules &courierRules() const { return m_courierRules; }

signals:
    void mainWindowShown(MainWindow *window);
    void programEndRequested(int exitCode);

private:
    void createDialogs();
    void reportCourierRules();

    AppContext m_context;
    std::unique_ptr<SplashWindow> m_splash;
    std::unique_ptr<DataModule> m_data;
    CourierRules m_courierRules;
    bool m_courierRulesReported = false;
    std::unique_ptr<AccountRegistry> m_accounts;
    std::unique_ptr<AccountEditDialog> m_accountModi;
    std::unique_ptr<AccountAdminWindow> m_accountAdmin;
    std::unique_ptr<ConfigDialog> m_config;
    std::unique_ptr<LogisticsWindow> m_logistics;
    std::unique_ptr<MainWindow> m_mainWindow;
};
