#include "store/accountregistry.h"
#include "store/installationkey.h"
#include "store/storequery.h"
#include "support/mainwindowstart.h"
#include "support/privatemodes.h"
#include "support/teststore.h"
#include "textutil/apperror.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Each installation's own key for the stored passwords, against real database files.
class TestInstallationKey : public QObject
{
    Q_OBJECT

private slots:
    void firstStartReenciphersTheStoredPasswords_data();
    void firstStartReenciphersTheStoredPasswords();
    void laterStartsReadWithTheSameKey();
    void installationsDrawDifferentKeys();
    void storeWithoutItsKeyFileIsRefused();
    void storeWithAnotherKeyFileIsRefused();
    void keyLeftAsDraftIsTakenUp();
    void olderStorePutBackIsReenciphered();

private:
    [[nodiscard]] static QString keyFile(const TestStore &store)
    {
        return store.folder.filePath(QString::fromLatin1(InstallationKey::fileName));
    }
    [[nodiscard]] static QStringList storedPasswords(Store &store);
    [[nodiscard]] static QString refusal(TestStore &store);
};

QStringList TestInstallationKey::storedPasswords(Store &store)
{
    StoreQuery query(store);
    query.AddSqlLine(u"select Password from _Account order by UserName"_s);
    query.OpenQuery();
    QStringList passwords;
    for (; !query.AtEnd(); query.NextRow())
        passwords.append(query.FieldText(u"Password"_s));
    return passwords;
}

QString TestInstallationKey::refusal(TestStore &store)
{
    const QStringList before = storedPasswords(*store.store);
    try {
        (void)InstallationKey::prepare(*store.store, store.folder.path(), store.keys);
    } catch (const AppError &error) {
        // Nothing was changed.
        if (storedPasswords(*store.store) != before)
            return u"the stored passwords changed"_s;
        return error.message();
    }
    return QString();
}

void TestInstallationKey::firstStartReenciphersTheStoredPasswords_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 002") << 002;
}

void TestInstallationKey::firstStartReenciphersTheStoredPasswords()
{
    QFETCH(int, mask);
    const CreationMask creationMask(mask);
    TestStore store;
    StoreAccount(*store.store, store.keys, Account::Buy, u"buyer01"_s, u"secret 1"_s);
    StoreAccount(*store.store, store.keys, Account::Sell, u"卖家01"_s, u"密码-2"_s);
    const QStringList shippedTexts = storedPasswords(*store.store);

    const KeyMaterial keys =
        InstallationKey::prepare(*store.store, store.folder.path(), store.keys);
    const QStringList texts = storedPasswords(*store.store);
    QCOMPARE(texts.size(), 2);
    QCOMPARE(keys.PlainPassword(texts.at(0), u"buyer01"_s), u"secret 1"_s);
    QCOMPARE(keys.PlainPassword(texts.at(1), u"卖家01"_s), u"密码-2"_s);
    // The shipped key no longer reads them.
    QVERIFY(texts.at(0) != shippedTexts.at(0));
    QVERIFY(store.keys.PlainPassword(texts.at(0), u"buyer01"_s) != u"secret 1"_s);
    // A password stored from now on is enciphered with the installation's key.
    QCOMPARE(keys.StoredPasswordText(u"secret 1"_s, u"buyer01"_s), texts.at(0));

    QVERIFY(QFile::exists(keyFile(store)));
    QVERIFY(!QFile::exists(keyFile(store) + u".new"_s));
#ifndef Q_OS_WIN
    QCOMPARE(ModeOf(keyFile(store)), privateFileMode);
#endif
}

void TestInstallationKey::laterStartsReadWithTheSameKey()
{
    TestStore store;
    StoreAccount(*store.store, store.keys, Account::Buy, u"buyer01"_s, u"secret"_s);
    const KeyMaterial first =
        InstallationKey::prepare(*store.store, store.folder.path(), store.keys);
    const QStringList texts = storedPasswords(*store.store);

    const std::unique_ptr<Store> again = store.openAgain();
    const KeyMaterial later = InstallationKey::prepare(*again, store.folder.path(), store.keys);
    QCOMPARE(storedPasswords(*again), texts);
    QCOMPARE(later.PlainPassword(texts.at(0), u"buyer01"_s), u"secret"_s);
    QCOMPARE(later.StoredPasswordText(u"x"_s, u"buyer01"_s),
             first.StoredPasswordText(u"x"_s, u"buyer01"_s));
}

void TestInstallationKey::installationsDrawDifferentKeys()
{
    TestStore one;
    TestStore two;
    const KeyMaterial oneKeys = InstallationKey::prepare(*one.store, one.folder.path(), one.keys);
    const KeyMaterial twoKeys = InstallationKey::prepare(*two.store, two.folder.path(), two.keys);
    QVERIFY(oneKeys.StoredPasswordText(u"secret"_s, u"buyer01"_s) !=
            twoKeys.StoredPasswordText(u"secret"_s, u"buyer01"_s));
}

// A database copied without its key file: the program says so and does not start with passwords
// it cannot read.
void TestInstallationKey::storeWithoutItsKeyFileIsRefused()
{
    TestStore store;
    StoreAccount(*store.store, store.keys, Account::Buy, u"buyer01"_s, u"secret"_s);
    (void)InstallationKey::prepare(*store.store, store.folder.path(), store.keys);
    QVERIFY(QFile::remove(keyFile(store)));

    const QString message = refusal(store);
    QVERIFY2(message.startsWith(u"找不到密钥文件"_s) && message.contains(u"dorrik.key"_s),
             qPrintable(message));
    // No new key was drawn in its place.
    QVERIFY(!QFile::exists(keyFile(store)));
}

void TestInstallationKey::storeWithAnotherKeyFileIsRefused()
{
    TestStore store;
    StoreAccount(*store.store, store.keys, Account::Buy, u"buyer01"_s, u"secret"_s);
    (void)InstallationKey::prepare(*store.store, store.folder.path(), store.keys);
    TestStore other;
    (void)InstallationKey::prepare(*other.store, other.folder.path(), other.keys);
    QVERIFY(QFile::remove(keyFile(store)));
    QVERIFY(QFile::copy(keyFile(other), keyFile(store)));

    const QString message = refusal(store);
    QVERIFY2(message.contains(u"不是这个数据库的密钥"_s), qPrintable(message));
}

// A first start that ended between the commit and the renaming of the key file.
void TestInstallationKey::keyLeftAsDraftIsTakenUp()
{
    TestStore store;
    StoreAccount(*store.store, store.keys, Account::Buy, u"buyer01"_s, u"secret"_s);
    (void)InstallationKey::prepare(*store.store, store.folder.path(), store.keys);
    QVERIFY(QFile::rename(keyFile(store), keyFile(store) + u".new"_s));

    const KeyMaterial keys =
        InstallationKey::prepare(*store.store, store.folder.path(), store.keys);
    QCOMPARE(keys.PlainPassword(storedPasswords(*store.store).at(0), u"buyer01"_s), u"secret"_s);
    QVERIFY(QFile::exists(keyFile(store)));
    QVERIFY(!QFile::exists(keyFile(store) + u".new"_s));
}

// A database of an earlier version put back beside the installation's key file.
void TestInstallationKey::olderStorePutBackIsReenciphered()
{
    TestStore store;
    (void)InstallationKey::prepare(*store.store, store.folder.path(), store.keys);
    TestStore older;
    StoreAccount(*older.store, older.keys, Account::Buy, u"buyer01"_s, u"secret"_s);

    const KeyMaterial keys =
        InstallationKey::prepare(*older.store, store.folder.path(), older.keys);
    QCOMPARE(keys.PlainPassword(storedPasswords(*older.store).at(0), u"buyer01"_s), u"secret"_s);
    QVERIFY(older.keys.PlainPassword(storedPasswords(*older.store).at(0), u"buyer01"_s) !=
            u"secret"_s);
}

QTEST_GUILESS_MAIN(TestInstallationKey)
#include "tst_installationkey.moc"
