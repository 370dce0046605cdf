#include "store/accountregistry.h"

#include "store/sqltext.h"
#include "store/storequery.h"
#include "textutil/keymaterial.h"
#include "textutil/textutil.h"

#include <QStringList>

using namespace Qt::StringLiterals;

AccountRegistry::AccountRegistry(Store &store, const KeyMaterial &keys)
    : m_store(store)
    , m_keys(keys)
{}

QString AccountRegistry::kindText(int kind)
{
    return kind == Account::Buy ? QStringLiteral("[买]-用于向商家购买商品的淘宝帐号")
                                : QStringLiteral("[卖]-用于卖给消费者的淘宝帐号");
}

std::vector<Account> AccountRegistry::readAccounts(const QString &statement) const
{
    StoreQuery query(m_store);
    query.AddSqlLine(statement);
    query.OpenQuery();
    std::vector<Account> accounts;
    for (; !query.AtEnd(); query.NextRow()) {
        Account account;
        account.uniqid = query.FieldInteger(QStringLiteral("uniqid"));
        account.kind = static_cast<int>(query.FieldInteger(QStringLiteral("ntype")));
        account.userName = query.FieldText(QStringLiteral("UserName"));
        account.storedPassword = query.FieldText(QStringLiteral("Password"));
        account.remark = query.FieldText(QStringLiteral("remark"));
        account.inDay = query.FieldInteger(QStringLiteral("in_day")) != 0;
        accounts.push_back(account);
    }
    query.CloseQuery();
    return accounts;
}

std::vector<Account> AccountRegistry::accountsByKind() const
{
    return readAccounts(QStringLiteral("select * from _account order by ntype"));
}

std::vector<Account> AccountRegistry::accountsInStoreOrder() const
{
    std::vector<Account> accounts = readAccounts(QStringLiteral("select * from _Account"));
    for (Account &account : accounts) {
        account.userName = TrimText(account.userName);
        account.storedPassword = TrimText(account.storedPassword);
    }
    return accounts;
}

bool AccountRegistry::nameTaken(const QString &userName, int kind, qint64 exceptUniqid) const
{
    StoreQuery query(m_store);
    // uniqid is never 0: adding excepts no account.
    query.SetSql(u"select count(*) from _Account where UserName=? and uniqid<>? and nType=?"_s);
    query.BindTexts({userName, QString::number(exceptUniqid), QString::number(kind)});
    query.OpenQuery();
    const bool taken = !query.IsEmpty() && query.FieldAt(0).integer() > 0;
    query.CloseQuery();
    return taken;
}

QString AccountRegistry::storedPasswordFor(const QString &typedPassword,
                                           const QString &keptStoredPassword,
                                           const QString &userName) const
{
    const QString password = typedPassword == QLatin1String(passwordPlaceholder)
                                 ? m_keys.PlainPassword(keptStoredPassword, userName)
                                 : typedPassword;
    return m_keys.StoredPasswordText(password, userName);
}

void AccountRegistry::add(const Account &account)
{
    StoreQuery query(m_store);
    query.SetSql(
        u"Insert Into _Account(ntype,UserName,Password,remark,in_day) values (?,?,?,?,?)"_s);
    query.BindTexts({QString::number(account.kind), account.userName, account.storedPassword,
                     account.remark, account.inDay ? u"1"_s : u"0"_s});
    query.ExecuteStatement();
}

void AccountRegistry::modify(const Account &account)
{
    StoreQuery query(m_store);
    query.SetSql(u"update _account set ntype=?,UserName=?,Password=?,remark=?,in_day=?"
                 " where uniqid=?"_s);
    query.BindTexts({QString::number(account.kind), account.userName, account.storedPassword,
                     account.remark, account.inDay ? u"1"_s : u"0"_s,
                     QString::number(account.uniqid)});
    query.ExecuteStatement();
}

void AccountRegistry::remove(const QList<qint64> &uniqids)
{
    if (uniqids.isEmpty())
        return;
    QStringList keys;
    for (const qint64 uniqid : uniqids)
        keys.append(QString::number(uniqid));
    StoreQuery query(m_store);
    query.SetSql(u"Delete From _Account where uniqid in ("_s + Placeholders(keys.size()) + u')');
    query.BindTexts(keys);
    query.ExecuteStatement();
}

void AccountRegistry::setInDay(qint64 uniqid, bool inDay)
{
    StoreQuery query(m_store);
    query.SetSql(u"update _Account set in_day=? where uniqid=?"_s);
    query.BindTexts({inDay ? u"1"_s : u"0"_s, QString::number(uniqid)});
    query.ExecuteStatement();
}
