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

private:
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

QTEST_GUILESS_MAIN(TestBuildSettings)
#include "tst_buildsettings.moc"
