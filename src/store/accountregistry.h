#pragma once

#include <QList>
#include <QString>

#include <vector>

class KeyMaterial;
class Store;

// One row of `_Account`: a marketplace account with its enciphered password.
struct Account
{
    enum Kind { Buy = 0, Sell = 1 };

    qint64 uniqid = 0; // 0 for an account not yet stored
    int kind = Buy;
    QString userName;
    QString storedPassword; // the `_Account.Password` text, never the plain password
    QString remark;
    bool inDay = true; // "参与一键发货": the day's run logs in with it
};

// The marketplace accounts in the store: listing, the duplicate check, enciphering the password
// and writing. Statement errors are raised as AppError to the window that runs the command.
class AccountRegistry
{
public:
    // What the password field shows for an account being modified; saving it unchanged keeps the
    // stored password.
    static constexpr auto passwordPlaceholder = "****71836830****";

    AccountRegistry(Store &store, const KeyMaterial &keys);

    // The texts of the kind box, item index = kind.
    [[nodiscard]] static QString kindText(int kind);

    // Buy accounts first; within a kind in the store's order.
    [[nodiscard]] std::vector<Account> accountsByKind() const;
    // All accounts in the store's order, names and passwords trimmed (for the account boxes).
    [[nodiscard]] std::vector<Account> accountsInStoreOrder() const;

    // True when another account of `kind` already has `userName` (`exceptUniqid` is the account
    // being modified, 0 when adding).
    [[nodiscard]] bool nameTaken(const QString &userName, int kind, qint64 exceptUniqid) const;

    // The text to store for the password typed in the dialog. When modifying, the placeholder
    // stands for the account's kept stored text, which is deciphered and enciphered again.
    [[nodiscard]] QString storedPasswordFor(const QString &typedPassword,
                                            const QString &keptStoredPassword,
                                            const QString &userName) const;

    // `account.storedPassword` is written as it is.
    void add(const Account &account);
    void modify(const Account &account);
    void remove(const QList<qint64> &uniqids);
    // "参与一键发货" of one account.
    void setInDay(qint64 uniqid, bool inDay);

private:
    [[nodiscard]] std::vector<Account> readAccounts(const QString &statement) const;

    Store &m_store;
    const KeyMaterial &m_keys;
};
