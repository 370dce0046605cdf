// The main window's view of what the shop earned: the window "经营概况" and the day at a glance
// in the status bar.

#include "app/mainwindow.h"

#include "app/datamodule.h"
#include "app/profitwindow.h"
#include "base/logincontext.h"
#include "shipping/profitreport.h"
#include "textutil/apperror.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>

void MainWindow::showProfit()
{
    // The sold pane's accounts, as the sold orders name them.
    QStringList accounts;
    const QComboBox *sellAccounts = pane(Side::Sold).accounts;
    for (int index = 0; index < sellAccounts->count(); ++index) {
        const QString account = LoginContext::shortAccountName(sellAccounts->itemText(index));
        if (!account.isEmpty() && !accounts.contains(account))
            accounts.append(account);
    }
    // The sold list's days and account: the window's counts are those of the list.
    ProfitWindow window(store(), accounts, m_login.currentSellAccountShort, this,
                        pane(Side::Sold).from->date(), pane(Side::Sold).to->date());
    showProgressOver(&window);
    window.exec();
    updateDayGlance();
}

void MainWindow::updateDayGlance()
{
    // A store that cannot be read now leaves the line empty; the lists report the failure.
    try {
        const QDate today = QDate::currentDate();
        m_dayGlance->setText(ProfitReport::read(store(), today, today, {}).glanceText());
    } catch (const AppError &error) {
        m_dayGlance->clear();
        m_debugTrace.addLine(QStringLiteral("ERR:") + error.message());
    }
}
