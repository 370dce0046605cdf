#include "testsigning.h"
#include "updater/executablereplacer.h"
#include "updater/signaturecheck.h"
#include "updater/updatesettings.h"
#include "updater/updatetext.h"
#include "updater/versionnumber.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <string_view>

using namespace Qt::StringLiterals;
using namespace std::string_view_literals;

// The updater's rules without a server: version order, size text, the version marker in an
// executable, signatures and the replacement of the main executable.
class TestUpdateLogic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void versionOrder_data();
    void versionOrder();
    void malformedVersionIsRefused_data();
    void malformedVersionIsRefused();
    void sizeText_data();
    void sizeText();
    void downloadItemText();
    void fileVersionFromMarker_data();
    void fileVersionFromMarker();
    void fileVersionOfMissingFile();
    void signature_data();
    void signature();
    void publicKeyText_data();
    void publicKeyText();
    void replacementInOneStep();
    void replacementBesideARunningProgram();
    void failedReplacementRestoresOldProgram_data();
    void failedReplacementRestoresOldProgram();
    void shippedSettingsNameServerAndKey();
    void serverSetting_data();
    void serverSetting();

private:
    [[nodiscard]] QString path(const QString &name) const { return m_dir->filePath(name); }
    void writeFile(const QString &name, const QByteArray &content);
    [[nodiscard]] QByteArray readFile(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    TestSigningKey m_key;
};

void TestUpdateLogic::initTestCase()
{
    m_key = TestSigningKey::generate();
}

void TestUpdateLogic::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestUpdateLogic::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QByteArray TestUpdateLogic::readFile(const QString &name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestUpdateLogic::versionOrder_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<bool>("remoteIsNewer");

    QTest::newRow("same version") << "4.0.1.0"
                                  << "4.0.1.0" << false;
    QTest::newRow("same version, page ends in a line break") << "4.0.1.0"
                                                             << "4.0.1.0\r\n"
                                                             << false;
    QTest::newRow("same version, page wrapped in blanks") << "4.0.1.0"
                                                          << " 4.0.1.0\n"
                                                          << false;
    QTest::newRow("newer build") << "4.0.1.0"
                                 << "4.0.1.1" << true;
    QTest::newRow("older remote") << "4.0.2.0"
                                  << "4.0.1.0" << false;
    QTest::newRow("two-digit part is newer than one digit") << "4.0.9.0"
                                                            << "4.0.10.0" << true;
    QTest::newRow("two-digit local is not older") << "4.0.10.0"
                                                  << "4.0.9.0" << false;
    QTest::newRow("newer major beats larger minor") << "4.9.9.9"
                                                    << "10.0.0.0" << true;
    QTest::newRow("no version block") << "0"
                                      << "4.0.1.0" << true;
    QTest::newRow("leading zeros are the same number") << "4.0.01.0"
                                                       << "4.0.1.0" << false;
    QTest::newRow("missing trailing parts count as zero") << "4.0.1"
                                                          << "4.0.1.0" << false;
    QTest::newRow("extra trailing part") << "4.0.1"
                                         << "4.0.1.1" << true;
    QTest::newRow("numbers beyond 64 bits") << "4.0.99999999999999999999.0"
                                            << "4.0.100000000000000000000.0" << true;
}

void TestUpdateLogic::versionOrder()
{
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(bool, remoteIsNewer);
    const auto localVersion = VersionNumber::parse(local);
    const auto remoteVersion = VersionNumber::parse(remote);
    QVERIFY(localVersion);
    QVERIFY(remoteVersion);
    QCOMPARE(*localVersion < *remoteVersion, remoteIsNewer);
}

void TestUpdateLogic::malformedVersionIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("only a line break") << "\r\n";
    QTest::newRow("error page") << "<html>Not Found</html>";
    QTest::newRow("empty part") << "4..1.0";
    QTest::newRow("trailing dot") << "4.0.1.";
    QTest::newRow("leading dot") << ".4.0.1";
    QTest::newRow("words after the version") << "4.0.1.0 beta";
    QTest::newRow("negative part") << "4.-1.0.0";
}

void TestUpdateLogic::malformedVersionIsRefused()
{
    QFETCH(QString, text);
    QVERIFY(!VersionNumber::parse(text));
}

void TestUpdateLogic::sizeText_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("text");

    QTest::newRow("536576 bytes in kilobytes") << qint64(536576) << "(524.00KB)";
    QTest::newRow("one byte below a megabyte in kilobytes") << qint64(1048575) << "(1024.00KB)";
    QTest::newRow("exactly a megabyte in megabytes") << qint64(1048576) << "(1.00MB)";
    QTest::newRow("size not announced") << qint64(-1) << "(-0.00KB)";
    QTest::newRow("empty file") << qint64(0) << "(0.00KB)";
    QTest::newRow("large file rounded") << qint64(123456789) << "(117.74MB)";
}

void TestUpdateLogic::sizeText()
{
    QFETCH(qint64, length);
    QFETCH(QString, text);
    QCOMPARE(UpdateText::DownloadSizeText(length), text);
}

void TestUpdateLogic::downloadItemText()
{
    QCOMPARE(UpdateText::DownloadItemText(u"4.0.2.0"_s, 536576),
             u"Tellum淘宝批量发货助手 4.0.2.0 文件大小:(524.00KB)"_s);
}

void TestUpdateLogic::fileVersionFromMarker_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("version");

    const auto bytes = [](std::string_view text) {
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    };
    QTest::newRow("marker among binary bytes")
        << bytes("\x7f"
                 "ELF\0\0junk DORRIK-FILE-VERSION:4.0.1.0\0more"sv)
        << "4.0.1.0";
    QTest::newRow("no marker") << bytes("\x7f"
                                        "ELF\0\0 4.0.1.0\0"sv)
                               << "0";
    QTest::newRow("marker without a version, then one with")
        << bytes("DORRIK-FILE-VERSION:\0DORRIK-FILE-VERSION:4.0.10.0\0"sv) << "4.0.10.0";
    QTest::newRow("empty file") << QByteArray() << "0";
}

void TestUpdateLogic::fileVersionFromMarker()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, version);
    writeFile(u"dorrik"_s, content);
    QCOMPARE(ReadFileVersionText(path(u"dorrik"_s)), version);
}

void TestUpdateLogic::fileVersionOfMissingFile()
{
    QCOMPARE(ReadFileVersionText(path(u"absent"_s)), u"0"_s);
}

void TestUpdateLogic::signature_data()
{
    QTest::addColumn<QByteArray>("signedData");
    QTest::addColumn<QByteArray>("checkedData");
    QTest::addColumn<bool>("useOtherKey");
    QTest::addColumn<bool>("valid");

    const QByteArray program = QByteArrayLiteral("new program");
    QTest::newRow("genuine") << program << program << false << true;
    QTest::newRow("changed file") << program << QByteArrayLiteral("new progran") << false << false;
    QTest::newRow("longer file") << program << program + '\0' << false << false;
    QTest::newRow("signed by someone else") << program << program << true << false;
}

void TestUpdateLogic::signature()
{
    QFETCH(QByteArray, signedData);
    QFETCH(QByteArray, checkedData);
    QFETCH(bool, useOtherKey);
    QFETCH(bool, valid);

    const QByteArray signature = m_key.sign(signedData);
    const QByteArray key = useOtherKey ? TestSigningKey::generate().publicKey : m_key.publicKey;
    QCOMPARE(SignatureCheck::IsSignedBy(checkedData, signature, key), valid);
}

void TestUpdateLogic::publicKeyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("Base64 of 32 bytes") << QString::fromLatin1(m_key.publicKey.toBase64()) << true;
    QTest::newRow("surrounded by blanks")
        << u' ' + QString::fromLatin1(m_key.publicKey.toBase64()) + u' ' << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("31 bytes") << QString::fromLatin1(m_key.publicKey.left(31).toBase64()) << false;
    QTest::newRow("not Base64") << u"not a key at all!"_s << false;
}

void TestUpdateLogic::publicKeyText()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(SignatureCheck::DecodePublicKey(text).size(),
             accepted ? SignatureCheck::publicKeySize : 0);
}

void TestUpdateLogic::replacementInOneStep()
{
    writeFile(u"dorrik"_s, "old program");
    writeFile(u"dorrik.tmp~"_s, "new program");
    const ExecutableReplacer replacer(path(u"dorrik"_s), path(u"dorrik.old~"_s));
    QVERIFY(replacer.replaceWith(path(u"dorrik.tmp~"_s)));
    QCOMPARE(readFile(u"dorrik"_s), "new program");
    QVERIFY(!QFile::exists(path(u"dorrik.tmp~"_s)));
    QVERIFY(!QFile::exists(path(u"dorrik.old~"_s)));
}

void TestUpdateLogic::replacementBesideARunningProgram()
{
    writeFile(u"dorrik"_s, "old program");
    writeFile(u"dorrik.tmp~"_s, "new program");
    // Like a running program on Windows: it may be renamed but not replaced.
    const auto renameWithoutReplacing = [](const QString &from, const QString &to) {
        return !QFile::exists(to) && ExecutableReplacer::renameReplacing(from, to);
    };
    const ExecutableReplacer replacer(path(u"dorrik"_s), path(u"dorrik.old~"_s),
                                      renameWithoutReplacing);
    QVERIFY(replacer.replaceWith(path(u"dorrik.tmp~"_s)));
    QCOMPARE(readFile(u"dorrik"_s), "new program");
    QVERIFY(!QFile::exists(path(u"dorrik.tmp~"_s)));
    QVERIFY(!QFile::exists(path(u"dorrik.old~"_s)));
}

void TestUpdateLogic::failedReplacementRestoresOldProgram_data()
{
    QTest::addColumn<bool>("oldProgramMovable");
    QTest::newRow("old program cannot be moved aside") << false;
    QTest::newRow("new program cannot be moved in") << true;
}

void TestUpdateLogic::failedReplacementRestoresOldProgram()
{
    QFETCH(bool, oldProgramMovable);
    writeFile(u"dorrik"_s, "old program");
    writeFile(u"dorrik.tmp~"_s, "new program");
    const QString download = path(u"dorrik.tmp~"_s);
    const QString mainExecutable = path(u"dorrik"_s);
    const auto failingRename = [&](const QString &from, const QString &to) {
        if (from == download || (from == mainExecutable && !oldProgramMovable))
            return false;
        return ExecutableReplacer::renameReplacing(from, to);
    };
    const ExecutableReplacer replacer(mainExecutable, path(u"dorrik.old~"_s), failingRename);
    QVERIFY(!replacer.replaceWith(download));
    QCOMPARE(readFile(u"dorrik"_s), "old program");
    QVERIFY(!QFile::exists(download));
    QVERIFY(!QFile::exists(path(u"dorrik.old~"_s)));
}

void TestUpdateLogic::shippedSettingsNameServerAndKey()
{
    const UpdateSettings settings = UpdateSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    QCOMPARE(settings.serverOrigin.scheme(), u"http"_s);
    QVERIFY(!settings.serverOrigin.host().isEmpty());
    QCOMPARE(settings.publicKey.size(), SignatureCheck::publicKeySize);
    QCOMPARE(settings.address("/dorrik/versioninfo.asp").path(), u"/dorrik/versioninfo.asp"_s);
}

void TestUpdateLogic::serverSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("versionPage");

    QTest::newRow("origin with a port") << "http://127.0.0.1:8080"
                                        << "http://127.0.0.1:8080/dorrik/versioninfo.asp";
    QTest::newRow("origin with a slash") << "https://update.example/"
                                         << "https://update.example/dorrik/versioninfo.asp";
    QTest::newRow("missing") << ""
                             << "";
    QTest::newRow("host without scheme") << "update.example"
                                         << "";
    QTest::newRow("origin with a path") << "http://update.example/dorrik"
                                        << "";
    QTest::newRow("ftp origin") << "ftp://update.example"
                                << "";
}

void TestUpdateLogic::serverSetting()
{
    QFETCH(QString, value);
    QFETCH(QString, versionPage);
    {
        QSettings ini(path(u"dorrik.ini"_s), QSettings::IniFormat);
        ini.setValue(u"updateServerHost"_s, value);
    }
    const UpdateSettings settings = UpdateSettings::load(path(u"dorrik.ini"_s));
    QCOMPARE(settings.address("/dorrik/versioninfo.asp").toString(), versionPage);
    QVERIFY(settings.publicKey.isEmpty());
}

QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "tst_updatelogic.moc"
