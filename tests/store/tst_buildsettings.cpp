#include "store/buildsettings.h"
#include "textutil/apperror.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Tests of the shipped dorrik.ini and of how a broken one is reported.
class TestBuildSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void shippedSettingsAreComplete();
    void brokenSettingNamesItself_data();
    void brokenSettingNamesItself();
    void missingFileIsReported();
    void storeLocation_data();
    void storeLocation();
    void connectionAsWritten_data();
    void connectionAsWritten();
    void keyGivenTwiceIsRefused_data();
    void keyGivenTwiceIsRefused();

private:
    void appendLines(const QByteArray &lines) const;
    [[nodiscard]] QString shippedIni() const { return QStringLiteral(DORRIK_SHIPPED_INI); }
    QTemporaryDir m_dir;
    QString m_iniPath;
};

void TestBuildSettings::init()
{
    QVERIFY(m_dir.isValid());
    m_iniPath = m_dir.filePath(u"dorrik.ini"_s);
    QFile::remove(m_iniPath);
    QVERIFY(QFile::copy(shippedIni(), m_iniPath));
    QFile::setPermissions(m_iniPath, QFile::ReadOwner | QFile::WriteOwner);
}

void TestBuildSettings::shippedSettingsAreComplete()
{
    const BuildSettings settings = BuildSettings::load(m_iniPath);
    QCOMPARE(settings.marketplaceLoginHost, u"https://login.taobao.com"_s);
    QCOMPARE(settings.marketplaceTradeHost, u"http://trade.taobao.com"_s);
    QCOMPARE(settings.mallDomain, u"tmall.com"_s);
    QVERIFY(settings.tipsServiceBase.startsWith(u"http://"_s));
    QVERIFY(settings.tipsServiceBase.endsWith(u'/'));

    const KeyMaterial keys(settings.keyParts);
    QCOMPARE(keys.BaseKey().size(), 23);
    const QByteArray password = keys.DatabasePassword();
    QVERIFY(!password.isEmpty());
    QVERIFY(password.size() <= 24);
    for (const char c : password)
        QVERIFY2(c >= 0x21 && c < 0x7f, "the database password is printable ASCII");
}

void TestBuildSettings::brokenSettingNamesItself_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("host missing") << "marketplaceTradeHost"
                                  << "";
    QTest::newRow("host without scheme") << "marketplaceLoginHost"
                                         << "login.taobao.com";
    QTest::newRow("host with a path") << "mallTradeHost"
                                      << "http://trade.tmall.com/detail";
    QTest::newRow("ftp origin") << "marketplaceMemberHost"
                                << "ftp://i.taobao.com";
    QTest::newRow("seller number of eight digits") << "soldListSellerNumber"
                                                   << "12345678";
    QTest::newRow("alphabet with a repeat") << "codecAlphabet"
                                            << "AACDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx"
                                               "yz0123456789+/";
    QTest::newRow("base key part too short") << "baseKeyPart2"
                                             << "LPp";
    QTest::newRow("seal text with foreign character") << "sealText"
                                                      << "uovF1KSRTycMYYyFskYAUB84cMjeDhW=";
    QTest::newRow("tips base not encoded") << "tipsServiceBase"
                                           << "http://tips/";
}

void TestBuildSettings::brokenSettingNamesItself()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    {
        QSettings ini(m_iniPath, QSettings::IniFormat);
        if (value.isEmpty())
            ini.remove(key);
        else
            ini.setValue(key, value);
    }
    try {
        (void)BuildSettings::load(m_iniPath);
        QFAIL("the broken setting was accepted");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(key), qPrintable(error.message()));
    }
}

void TestBuildSettings::missingFileIsReported()
{
    QVERIFY(QFile::remove(m_iniPath));
    QVERIFY_THROWS_EXCEPTION(AppError, (void)BuildSettings::load(m_iniPath));
}

void TestBuildSettings::storeLocation_data()
{
    QTest::addColumn<QString>("backend");    // storeBackend; left out when empty
    QTest::addColumn<QString>("connection"); // storeConnection; left out when empty
    QTest::addColumn<QString>("refusedKey"); // the key the refusal names; empty when accepted

    QTest::newRow("left out: the file") << QString() << QString() << QString();
    QTest::newRow("file") << u"sqlite"_s << QString() << QString();
    QTest::newRow("server") << u"postgresql"_s << u"host=10.0.0.5 dbname=shop user=packer"_s
                            << QString();
    QTest::newRow("server without a connection")
        << u"postgresql"_s << QString() << u"storeConnection"_s;
    QTest::newRow("password in the connection")
        << u"postgresql"_s << u"host=10.0.0.5 dbname=shop user=packer password=secret"_s
        << u"storeConnection"_s;
    QTest::newRow("password in a connection address")
        << u"postgresql"_s << u"postgresql://packer:secret@10.0.0.5/shop"_s << u"storeConnection"_s;
    QTest::newRow("unknown backend") << u"mysql"_s << QString() << u"storeBackend"_s;
}

void TestBuildSettings::storeLocation()
{
    QFETCH(QString, backend);
    QFETCH(QString, connection);
    QFETCH(QString, refusedKey);
    {
        QSettings ini(m_iniPath, QSettings::IniFormat);
        if (!backend.isEmpty())
            ini.setValue(u"storeBackend"_s, backend);
        if (!connection.isEmpty())
            ini.setValue(u"storeConnection"_s, connection);
        ini.setValue(u"storeOperator"_s, u"packer-pc"_s);
    }
    try {
        const StoreLocation location = BuildSettings::load(m_iniPath).storeLocation;
        QVERIFY2(refusedKey.isEmpty(), "the setting was accepted");
        QCOMPARE(location.backend,
                 backend == u"postgresql"_s ? StoreBackend::Postgresql : StoreBackend::Sqlite);
        QCOMPARE(location.connection, backend == u"postgresql"_s ? connection : QString());
        QCOMPARE(location.operatorName, u"packer-pc"_s);
    } catch (const AppError &error) {
        QVERIFY2(!refusedKey.isEmpty() && error.message().contains(refusedKey),
                 qPrintable(error.message()));
        // The refusal never repeats the password.
        QVERIFY(!error.message().contains(u"secret"_s));
    }
}

void TestBuildSettings::appendLines(const QByteArray &lines) const
{
    QFile ini(m_iniPath);
    QVERIFY(ini.open(QIODevice::Append));
    QVERIFY(ini.write("\n" + lines + "\n") > 0);
}

// The connection string as a seller types it into the file, in every spelling that libpq reads.
void TestBuildSettings::connectionAsWritten_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("refusal"); // what the refusal says; empty when accepted

    const QString password = u"含有 password"_s;
    QTest::newRow("several hosts")
        << u"host=10.0.0.5,10.0.0.6 dbname=shop user=packer"_s << QString();
    QTest::newRow("several hosts in an address")
        << u"postgresql://packer@10.0.0.5,10.0.0.6:5433/shop?connect_timeout=5"_s << QString();
    QTest::newRow("backslash in a value") << u"host=10.0.0.5 dbname=sh\\\\op"_s << QString();
    QTest::newRow("blanks around =") << u"host=10.0.0.5 password = secret"_s << password;
    QTest::newRow("quoted, no blank before") << u"dbname='shop'password=secret"_s << password;
    QTest::newRow("quoted password") << u"host=10.0.0.5 password='sec ret'"_s << password;
    QTest::newRow("empty password") << u"host=10.0.0.5 password=''"_s << password;
    QTest::newRow("after several hosts") << u"host=a,b password=secret"_s << password;
    QTest::newRow("in the address") << u"postgresql://packer:secret@10.0.0.5/shop"_s << password;
    QTest::newRow("short scheme") << u"postgres://packer:secret@10.0.0.5/shop"_s << password;
    QTest::newRow("in the query") << u"postgresql://10.0.0.5/shop?password=secret"_s << password;
    QTest::newRow("later in the query")
        << u"postgresql://10.0.0.5/shop?user=packer&password=secret"_s << password;
    QTest::newRow("percent-encoded key")
        << u"postgresql://10.0.0.5/shop?pass%77ord=secret"_s << password;
    QTest::newRow("with several hosts")
        << u"postgresql://packer:secret@10.0.0.5,10.0.0.6/shop"_s << password;
    QTest::newRow("password of the client key")
        << u"host=10.0.0.5 sslpassword=secret"_s << u"含有 sslpassword"_s;
    // libpq's own message would quote the stray word, which may be the password.
    QTest::newRow("not a connection string")
        << u"host=10.0.0.5 secret"_s << u"不是 libpq 连接字符串"_s;
}

void TestBuildSettings::connectionAsWritten()
{
    QFETCH(QString, connection);
    QFETCH(QString, refusal);
    appendLines("storeBackend=postgresql\nstoreConnection=" + connection.toUtf8());
    try {
        const StoreLocation location = BuildSettings::load(m_iniPath).storeLocation;
        QVERIFY2(refusal.isEmpty(), "the setting was accepted");
        QCOMPARE(location.connection, connection);
    } catch (const AppError &error) {
        const QString message = error.message();
        QVERIFY2(!refusal.isEmpty() && message.contains(refusal), qPrintable(message));
        QVERIFY2(message.contains(u"storeConnection"_s), qPrintable(message));
        QVERIFY2(!message.contains(u"secret"_s) && !message.contains(u"sec ret"_s),
                 qPrintable(message));
    }
}

// Lines added to the shipped file, which names every key once.
void TestBuildSettings::keyGivenTwiceIsRefused_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("refusedKey"); // empty when accepted

    QTest::newRow("connection twice, the second with a password")
        << QByteArray("storeBackend=postgresql\n"
                      "storeConnection=host=10.0.0.5 dbname=shop user=packer\n"
                      "storeConnection=host=10.0.0.5 dbname=shop user=packer password=secret")
        << u"storeConnection"_s;
    QTest::newRow("a host given again")
        << QByteArray("marketplaceTradeHost=http://127.0.0.1:1") << u"marketplaceTradeHost"_s;
    QTest::newRow("again in other letter case")
        << QByteArray("MALLDOMAIN=tmall.com") << u"MALLDOMAIN"_s;
    QTest::newRow("again with blanks around =")
        << QByteArray("  sealText = uovF1KSRTycMYYyFskYAUB84cMjeDhW4") << u"sealText"_s;
    QTest::newRow("again in a second [General]")
        << QByteArray("[Other]\nx=1\n[general]\nsupportEmail=a@b.example") << u"supportEmail"_s;
    QTest::newRow("again spelt with an escape")
        << QByteArray("storeBackend=postgresql\nstoreConnection=host=10.0.0.5\n"
                      "store%43onnection=host=10.0.0.5 password=secret")
        << u"storeConnection"_s;
    QTest::newRow("twice in another section")
        << QByteArray("[Other]\nkey=1\nKey=2") << u"Other/Key"_s;

    QTest::newRow("the same name in another section")
        << QByteArray("[Other]\nmallDomain=tmall.com\nstoreConnection=x") << QString();
    QTest::newRow("commented out") << QByteArray(";mallDomain=tmall.com") << QString();
    QTest::newRow("a connection once")
        << QByteArray("storeBackend=postgresql\nstoreConnection=host=10.0.0.5 dbname=shop")
        << QString();
}

void TestBuildSettings::keyGivenTwiceIsRefused()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, refusedKey);
    appendLines(lines);
    try {
        (void)BuildSettings::load(m_iniPath);
        QVERIFY2(refusedKey.isEmpty(), "the settings were accepted");
    } catch (const AppError &error) {
        const QString message = error.message();
        QVERIFY2(!refusedKey.isEmpty(), qPrintable(message));
        QVERIFY2(message.contains(u"设置 "_s + refusedKey + u" 无效: 写了两次 (第 "_s),
                 qPrintable(message));
        // The line given again is the file's last, and the refusal never repeats a value.
        QFile ini(m_iniPath);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const int lastLine = int(ini.readAll().count('\n'));
        QVERIFY2(message.contains(u"行和第 %1 行)"_s.arg(lastLine)), qPrintable(message));
        QVERIFY(!message.contains(u"secret"_s));
    }
}

QTEST_GUILESS_MAIN(TestBuildSettings)
#include "tst_buildsettings.moc"
