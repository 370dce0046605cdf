#include "app/datamodule.h"
#include "app/operatorscript.h"
#include "store/datafolder.h"
#include "store/storequery.h"
#include "support/privatemodes.h"
#include "support/programfolder.h"
#include "support/readonlypath.h"
#include "support/scriptrun.h"
#include "updater/versionnumber.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Who runs the installed program when the test runs as root: a seller is an ordinary user, and
// the superuser may write anywhere.
constexpr uid_t sellerId = 65534; // nobody, nogroup

struct ToolRun
{
    int exitCode = -1;
    QString output; // standard output and error
};

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every path under `folder` with what would show a change: kind, size, time and mode.
QStringList snapshot(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.append(u"%1 %2 %3 %4 %5"_s.arg(
            info.filePath(), info.isSymLink() ? info.symLinkTarget() : QString(),
            QString::number(info.size()), info.lastModified().toString(Qt::ISODateWithMs),
            QString::number(info.permissions().toInt(), 8)));
    }
    entries.sort();
    return entries;
}

const QFile::Permissions fileMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions programMode =
    fileMode | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// What the package installs besides its folders: the path, its mode and, for a link, its target.
struct InstalledFile
{
    QString path;
    QFile::Permissions mode;
    QString linkTarget;
};
const QList<InstalledFile> installedFiles{
    {u"opt/dorrik/dorrik"_s, programMode, {}},
    {u"opt/dorrik/Update"_s, programMode, {}},
    {u"opt/dorrik/dorrik.ini"_s, fileMode, {}},
    {u"opt/dorrik/dorrik.package"_s, fileMode, {}},
    {u"opt/dorrik/couriers.json"_s, fileMode, {}},
    {u"usr/bin/dorrik"_s, {}, u"/opt/dorrik/dorrik"_s},
    {u"usr/share/applications/dorrik.desktop"_s, fileMode, {}},
    {u"usr/share/icons/hicolor/scalable/apps/dorrik.svg"_s, fileMode, {}},
};

} // namespace

// The Debian package made from this build tree with cpack (the same configuration scripts/package
// uses for its optimised tree), unpacked into a throw-away root with dpkg-deb: its name, control
// fields, files and desktop entry, and the installed program run by a user who may not write its
// folder.
class TestDebianPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlFields_data();
    void controlFields();
    void installedFiles_data();
    void installedFiles();
    void nothingElseIsInstalled();
    void packageOwnsItsFolderNotOpt();
    void installAndRemoveLeaveOptToOthers();
    void installedProgramsAreTheBuiltOnes();
    void desktopEntryIsValid();
    void desktopEntry_data();
    void desktopEntry();
    void installedProgramKeepsDataInUsersFolder();

private:
    [[nodiscard]] QString installed(const QString &path) const { return m_root + u'/' + path; }

    QTemporaryDir m_work;
    QString m_version;
    QString m_package;
    QString m_root;
};

void TestDebianPackage::initTestCase()
{
    if (QStandardPaths::findExecutable(u"dpkg-deb"_s).isEmpty())
        QSKIP("not a Debian system");
    QVERIFY(m_work.isValid());
    m_version = ReadFileVersionText(QStringLiteral(DORRIK_EXECUTABLE));
    QVERIFY(VersionNumber::parse(m_version));

    const QString packages = m_work.filePath(u"packages"_s);
    const ToolRun cpack = runTool(
        QStringLiteral(DORRIK_CPACK),
        {u"-G"_s, u"DEB"_s, u"--config"_s, QStringLiteral(DORRIK_CPACK_CONFIG), u"-B"_s, packages});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
    const QString architecture = runTool(u"dpkg"_s, {u"--print-architecture"_s}).output.trimmed();
    m_package = packages + u"/dorrik_%1_%2.deb"_s.arg(m_version, architecture);
    QVERIFY2(QFile::exists(m_package), qPrintable(cpack.output));

    m_root = m_work.filePath(u"root"_s);
    const ToolRun unpack = runTool(u"dpkg-deb"_s, {u"-x"_s, m_package, m_root});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
}

void TestDebianPackage::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isPackageList"); // value is one package of the list

    QTest::newRow("name") << u"Package"_s << u"dorrik"_s << false;
    QTest::newRow("version from the program's marker") << u"Version"_s << m_version << false;
    QTest::newRow("architecture")
        << u"Architecture"_s << runTool(u"dpkg"_s, {u"--print-architecture"_s}).output.trimmed()
        << false;
    // Found by dpkg-shlibdeps from the programs.
    QTest::newRow("browser engine") << u"Depends"_s << u"libqt6webenginewidgets6"_s << true;
    QTest::newRow("browser helper process")
        << u"Depends"_s << u"libqt6webenginecore6-bin"_s << true;
    QTest::newRow("widgets") << u"Depends"_s << u"libqt6widgets6"_s << true;
    QTest::newRow("charts") << u"Depends"_s << u"libqt6charts6"_s << true;
    QTest::newRow("database") << u"Depends"_s << u"libsqlite3-0"_s << true;
    QTest::newRow("signatures") << u"Depends"_s << u"libsodium23"_s << true;
    // Not linked either: Qt's own texts in Chinese for the standard dialogs.
    QTest::newRow("Qt's translations") << u"Depends"_s << u"qt6-translations-l10n"_s << true;
    // Not linked, so named by the package.
    QTest::newRow("fonts for Chinese text") << u"Recommends"_s << u"fonts-noto-cjk"_s << true;
}

void TestDebianPackage::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, isPackageList);
    const ToolRun fields = runTool(u"dpkg-deb"_s, {u"--field"_s, m_package, field});
    QCOMPARE(fields.exitCode, 0);
    const QString text = fields.output.trimmed();
    if (!isPackageList) {
        QCOMPARE(text, value);
        return;
    }
    QStringList packages;
    for (const QString &entry : text.split(u","_s))
        packages.append(entry.trimmed().section(u' ', 0, 0));
    QVERIFY2(packages.contains(value), qPrintable(text));
}

void TestDebianPackage::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QFile::Permissions>("mode");
    QTest::addColumn<QString>("linkTarget");
    for (const InstalledFile &file : ::installedFiles)
        QTest::newRow(qPrintable(file.path)) << file.path << file.mode << file.linkTarget;
}

void TestDebianPackage::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(QFile::Permissions, mode);
    QFETCH(QString, linkTarget);
    const QFileInfo info(installed(path));
    if (!linkTarget.isEmpty()) {
        QVERIFY(info.isSymLink());
        QCOMPARE(QFile::symLinkTarget(installed(path)), linkTarget);
        return;
    }
    QVERIFY(info.isFile());
    QCOMPARE(ModeOf(info.filePath()), mode);
    // Every folder on the way is everyone's to read.
    for (QFileInfo folder(info.path()); folder.filePath() != m_root; folder.setFile(folder.path()))
        QCOMPARE(ModeOf(folder.filePath()), programMode);
}

void TestDebianPackage::nothingElseIsInstalled()
{
    QStringList found;
    QDirIterator it(m_root, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next().sliced(m_root.size() + 1));
    found.sort();
    QStringList expected;
    for (const InstalledFile &file : ::installedFiles)
        expected.append(file.path);
    expected.sort();
    QCOMPARE(found, expected);
}

void TestDebianPackage::packageOwnsItsFolderNotOpt()
{
    const ToolRun contents = runTool(u"dpkg-deb"_s, {u"--contents"_s, m_package});
    QCOMPARE(contents.exitCode, 0);
    QStringList folders;
    for (const QString &line : contents.output.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'd'))
            folders.append(line.section(u' ', -1));
    }
    QVERIFY2(folders.contains(u"./opt/dorrik/"_s), qPrintable(folders.join(u' ')));
    QVERIFY2(!folders.contains(u"./opt/"_s), qPrintable(folders.join(u' ')));
}

// Installed with dpkg into a system root of its own that has no /opt yet, beside another
// program's folder in /opt made later, then removed: /opt and the other program stay, and dpkg
// has nothing to warn about.
void TestDebianPackage::installAndRemoveLeaveOptToOthers()
{
    if (::geteuid() != 0)
        QSKIP("dpkg installs into a root of its own only as the superuser");
    const QString root = m_work.filePath(u"system"_s);
    for (const char *folder :
         {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        QVERIFY(QDir().mkpath(root + u'/' + QLatin1String(folder)));
    QFile status(root + u"/var/lib/dpkg/status"_s);
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.close();
    const QStringList dpkg{u"--root="_s + root, u"--log=/dev/null"_s, u"--force-depends"_s,
                           u"--force-script-chrootless"_s};

    const ToolRun install = runTool(u"dpkg"_s, dpkg + QStringList{u"--install"_s, m_package});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    QVERIFY(QFileInfo(root + u"/opt/dorrik/dorrik"_s).isFile());
    QVERIFY(QDir().mkpath(root + u"/opt/other"_s));

    const ToolRun remove = runTool(u"dpkg"_s, dpkg + QStringList{u"--remove"_s, u"dorrik"_s});
    QVERIFY2(remove.exitCode == 0, qPrintable(remove.output));
    QVERIFY2(!remove.output.contains(u"/opt"_s), qPrintable(remove.output));
    QVERIFY(!QFileInfo::exists(root + u"/opt/dorrik"_s));
    QVERIFY(QFileInfo(root + u"/opt/other"_s).isDir());
}

void TestDebianPackage::installedProgramsAreTheBuiltOnes()
{
    QCOMPARE(ReadFileVersionText(installed(u"opt/dorrik/dorrik"_s)), m_version);
    QCOMPARE(fileBytes(installed(u"opt/dorrik/dorrik.ini"_s)),
             fileBytes(QStringLiteral(DORRIK_SHIPPED_INI)));
    QCOMPARE(fileBytes(installed(u"opt/dorrik/couriers.json"_s)),
             fileBytes(QStringLiteral(DORRIK_SHIPPED_COURIERS)));
}

void TestDebianPackage::desktopEntryIsValid()
{
    const ToolRun validate = runTool(u"desktop-file-validate"_s,
                                     {installed(u"usr/share/applications/dorrik.desktop"_s)});
    QVERIFY2(validate.exitCode == 0 && validate.output.isEmpty(), qPrintable(validate.output));
}

void TestDebianPackage::desktopEntry_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("Chinese name") << u"Name[zh_CN]=Tellum淘宝批量发货助手"_s;
    QTest::newRow("English name") << u"Name=Tellum Taobao Batch Shipping Assistant"_s;
    QTest::newRow("menu categories") << u"Categories=Office;Finance;"_s;
    QTest::newRow("the launcher on the PATH") << u"Exec=dorrik"_s;
    QTest::newRow("the icon of the hicolor theme") << u"Icon=dorrik"_s;
}

void TestDebianPackage::desktopEntry()
{
    QFETCH(QString, line);
    const QStringList lines =
        QString::fromUtf8(fileBytes(installed(u"usr/share/applications/dorrik.desktop"_s)))
            .split(u'\n');
    QVERIFY2(lines.contains(line), qPrintable(lines.join(u'\n')));
}

void TestDebianPackage::installedProgramKeepsDataInUsersFolder()
{
    const QString programFolder = installed(u"opt/dorrik"_s);
    // The shipped settings point at the marketplace; this run stays on loopback.
    const TestProgramFolder loopback;
    QVERIFY(loopback.isValid());
    const QString installedSettings = programFolder + u"/dorrik.ini"_s;
    QVERIFY(QFile::remove(installedSettings));
    QVERIFY(QFile::copy(loopback.filePath(u"dorrik.ini"_s), installedSettings));
    QVERIFY(QFile::setPermissions(installedSettings, fileMode));

    QTemporaryDir home;
    QTemporaryDir scriptFolder;
    QVERIFY(home.isValid() && scriptFolder.isValid());
    ProgramLaunch launch{programFolder + u"/dorrik"_s, scriptFolder.path()};
    launch.environment.insert(u"HOME"_s, home.path());
    for (const char *variable :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        launch.environment.remove(QString::fromLatin1(variable));
    std::optional<ReadOnlyPath> readOnly;
    if (::geteuid() == 0) {
        launch.launcher = {u"setpriv"_s, u"--reuid=%1"_s.arg(sellerId),
                           u"--regid=%1"_s.arg(sellerId), u"--clear-groups"_s, u"--"_s};
        QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), sellerId, sellerId), 0);
        for (const QString &folder : {m_work.path(), scriptFolder.path()})
            QVERIFY(QFile::setPermissions(folder, programMode));
    } else {
        readOnly.emplace(programFolder);
        QVERIFY(readOnly->isEffective());
    }
    const QStringList before = snapshot(m_root);

    const ProgramRun run = RunScriptInProgram(launch,
                                              u"wait-idle\n"
                                              u"answer ok\n"
                                              u"click U1\n"
                                              u"click A1\n"
                                              u"click _AddAccount\n"
                                              u"set _UserName buyer01\n"
                                              u"set _Password secret\n"
                                              u"click _OK\n"
                                              u"click _CloseAccounts\n"
                                              u"wait-idle\n"
                                              u"expect _Users_SRC buyer01\n"
                                              u"quit\n"_s,
                                              120000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // "在线升级" leaves the programs to the package manager.
    const MessageRequest notice{DataFolder::packageUpdateNotice(), u"在线升级"_s};
    QVERIFY2(run.output.contains(OperatorScript::boxLine(notice, u"ok"_s)), qPrintable(run.output));

    // Nothing was written beside the programs; everything went to the user's folder, private.
    QCOMPARE(snapshot(m_root), before);
    const QString dataFolder = home.path() + u"/.local/share/dorrik/"_s;
    QCOMPARE(fileBytes(dataFolder + u"dorrik.ini"_s), fileBytes(installedSettings));
    QVERIFY(QFile::exists(dataFolder + u"TBData/TBDataQZ.db"_s));
    QCOMPARE(ModeOf(dataFolder), privateFolderMode);
    QDirIterator it(dataFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        QCOMPARE(ModeOf(entry.filePath()), entry.isDir() ? privateFolderMode : privateFileMode);
    }

    DataModule data(dataFolder);
    StoreQuery accounts(data.store());
    accounts.AddSqlLine(u"select UserName, ntype from _Account"_s);
    accounts.OpenQuery();
    QCOMPARE(accounts.FieldText(u"UserName"_s), u"buyer01"_s);
    QCOMPARE(accounts.FieldInteger(u"ntype"_s), 0);
    accounts.NextRow();
    QVERIFY(accounts.AtEnd());
}

QTEST_MAIN(TestDebianPackage)
#include "tst_debianpackage.moc"
