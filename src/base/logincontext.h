#pragma once

#include "base/side.h"

#include <QString>

// The login under way and the accounts the panes work for; one record for the process, owned by
// the main window and read by the login, the downloads, the lists and the import.
struct LoginContext
{
    QString loginAccountName;
    QString loginStoredPassword; // enciphered, as stored in _Account

    QString currentBuyAccount;
    QString currentBuyAccountShort; // up to the first ":"
    QString currentSellAccount;
    QString currentSellAccountShort;

    Side downloadMode = Side::Bought; // the side of the login or download under way
    int resumeAfterLogin = 0;         // 1 while a download run waits for this login

    // The account name up to, not including, its first ":"; the whole name when it has none.
    [[nodiscard]] static QString shortAccountName(const QString &account)
    {
        const qsizetype colon = account.indexOf(u':');
        return colon < 0 ? account : account.left(colon);
    }
};
