#include "store/installationkey.h"

#include "store/parameters.h"
#include "store/platform/privatefiles.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/apperror.h"
#include "textutil/des.h"
#include "textutil/textutil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// DES uses 8 bytes of a key.
constexpr qsizetype keySize = 8;

// What the check row holds: a known text enciphered with the key.
QString checkText(const KeyMaterial &keys)
{
    return keys.StoredPasswordText(u"dorrik"_s, QString());
}

KeyMaterial withKey(const KeyMaterial &shipped, const QByteArray &key)
{
    KeyMaterial keys = shipped;
    keys.setInstallationKey(key);
    return keys;
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The key of the file at `path`; none when there is no such file.
std::optional<QByteArray> readKey(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw AppError(u"无法读取密钥文件 %1: %2"_s.arg(nativePath(path), file.errorString()));
    QByteArray line;
    while (!file.atEnd()) {
        const QByteArray read = file.readLine().trimmed();
        if (!read.isEmpty() && !read.startsWith('#'))
            line = read;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != keySize)
        throw AppError(u"密钥文件 %1 已损坏"_s.arg(nativePath(path)));
    return decoded.decoded;
}

// Written whole and flushed to the disk before the passwords depend on it.
void writeKey(const QString &path, const QByteArray &key)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly))
        KeepPrivate(file);
    const QByteArray text = "# The key of the passwords stored in this installation's database. "
                            "Back it up with the database: the database cannot be read without "
                            "it.\n" +
                            key.toBase64() + '\n';
    if (!file.isOpen() || file.write(text) != text.size() || !file.commit())
        throw AppError(u"无法写入密钥文件 %1: %2"_s.arg(nativePath(path), file.errorString()));
}

// Every stored password from the key of `from` to that of `to`, and the check row, in one
// transaction. The bytes are carried over as they are, whatever they read as.
void reencipher(Store &store, const KeyMaterial &from, const KeyMaterial &to)
{
    StoreTransaction transaction(store);
    StoreQuery query(store);
    query.AddSqlLine(u"select UserName, Password from _Account"_s);
    query.OpenQuery();
    QList<std::pair<QString, QString>> accounts;
    for (; !query.AtEnd(); query.NextRow())
        accounts.append({query.FieldText(u"UserName"_s), query.FieldText(u"Password"_s)});
    for (const auto &[userName, stored] : accounts) {
        const QString name = TrimText(userName);
        const QByteArray plain =
            DesDecipherText(from.Decode64(TrimText(stored)), from.AccountKey(name));
        const QString restored = to.Encode64(DesEncipherText(plain, to.AccountKey(name)));
        query.SetSql(u"update _Account set Password=? where UserName=? and Password=?"_s);
        query.BindTexts({restored, userName, stored});
        query.ExecuteStatement();
    }
    query.ClearSql();
    query.AddSqlLine(u"delete from _parameter where NM=%1"_s.arg(InstallationKeyCheckParameter));
    query.ExecuteStatement();
    AddParameter(query, InstallationKeyCheckParameter, checkText(to));
    transaction.commit();
}

} // namespace

KeyMaterial InstallationKey::prepare(Store &store, const QString &dataFolder,
                                     const KeyMaterial &shipped)
{
    const QString path = QDir(dataFolder).filePath(QString::fromLatin1(fileName));
    const QString draft = path + u".new"_s;
    QString check;
    {
        StoreQuery query(store);
        check = GetParameter(query, InstallationKeyCheckParameter);
    }

    std::optional<QByteArray> key = readKey(path);
    if (!key && !check.isEmpty()) {
        // A first start that ended between its commit and the rename left the key as a draft.
        const std::optional<QByteArray> drafted = readKey(draft);
        if (drafted && checkText(withKey(shipped, *drafted)) == check && QFile::rename(draft, path))
            key = drafted;
    }
    if (key) {
        const KeyMaterial keys = withKey(shipped, *key);
        if (check.isEmpty())
            reencipher(store, shipped, keys); // a store of an earlier version, put back
        else if (check != checkText(keys))
            throw AppError(u"密钥文件 %1 不是这个数据库的密钥: 数据库中保存的帐号密码是用另一个"
                           "密钥文件加密的. 请把和数据库一起备份的 %2 放回数据文件夹."_s.arg(
                               nativePath(path), QString::fromLatin1(fileName)));
        return keys;
    }
    if (!check.isEmpty())
        throw AppError(u"找不到密钥文件 %1: 数据库中保存的帐号密码是用它加密的, 没有它无法读取. "
                       "请把和数据库一起备份的 %2 放回数据文件夹 (几台电脑共用数据库服务器时, "
                       "从第一台电脑的数据文件夹复制)."_s.arg(nativePath(path),
                                                              QString::fromLatin1(fileName)));

    // The first start: the key is in its file before any password depends on it.
    std::array<quint32, keySize / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray fresh(reinterpret_cast<const char *>(words.data()), keySize);
    QFile::remove(draft);
    writeKey(draft, fresh);
    const KeyMaterial keys = withKey(shipped, fresh);
    try {
        reencipher(store, shipped, keys);
    } catch (const AppError &) {
        QFile::remove(draft);
        throw;
    }
    if (!QFile::rename(draft, path))
        throw AppError(u"无法把密钥文件 %1 改名为 %2"_s.arg(nativePath(draft), nativePath(path)));
    return keys;
}
