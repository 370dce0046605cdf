#include "support/mainwindowstart.h"

#include "app/mainwindow.h"
#include "store/accountregistry.h"
#include "textutil/keymaterial.h"

#include <QSignalSpy>

void StoreAccount(Store &store, const KeyMaterial &keys, int kind, const QString &name,
                  const QString &password)
{
    Account account;
    account.kind = kind;
    account.userName = name;
    account.storedPassword = keys.StoredPasswordText(password, name);
    AccountRegistry(store, keys).add(account);
}

bool WaitForStartupLoad(MainWindow &window, int timeoutMs)
{
    if (window.startupLoadDone())
        return true;
    QSignalSpy loaded(&window, &MainWindow::startupLoadFinished);
    return loaded.wait(timeoutMs);
}
