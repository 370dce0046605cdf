#include "marketsimulator.h"
#include "store/datafolder.h"
#include "support/readonlypath.h"
#include "testsigning.h"
#include "updater/updatefiles.h"
#include "updater/updateprompt.h"
#include "updater/updaterun.h"
#include "updater/updatetext.h"
#include "updater/updatewindow.h"
#include "updater/versionnumber.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace {

// Every message box of the updater ends up here; none is ever shown.
QList<UpdatePrompt::Box> shownBoxes;
QMessageBox::StandardButton nextAnswer = QMessageBox::No;

QMessageBox::StandardButton answerBox(const UpdatePrompt::Box &box)
{
    shownBoxes.append(box);
    return box.buttons.testFlag(nextAnswer) ? nextAnswer : QMessageBox::Ok;
}

// Stand-ins for the main program: shell scripts that carry the version marker like the real
// executable does. The new one leaves a file behind when it is started.
QByteArray standInProgram(const QString &version)
{
    return "#!/bin/sh\n# DORRIK-FILE-VERSION:" + version.toLatin1() +
           "\ntouch \"$(dirname \"$0\")/started\"\n";
}

} // namespace

// Update runs against the simulated update server, on a test installation: a folder with a
// stand-in main program and a dorrik.ini that points at the simulator and holds the public key of
// a key pair made for the test.
class TestUpdateRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void upToDate_data();
    void upToDate();
    void serverThatCannotBeAskedIsAnError_data();
    void serverThatCannotBeAskedIsAnError();
    void downloadReplacesProgram();
    void faultyDownloadLeavesOldProgram_data();
    void faultyDownloadLeavesOldProgram();
    void failedMoveLeavesOldProgram();
    void rulesComeWithNewProgram_data();
    void rulesComeWithNewProgram();
    void windowReportsRefusedRules();
    void unwritableFolderIsNamed();
    void missingMainProgramEndsRun();
    void cancelStopsRun_data();
    void cancelStopsRun();
    void windowReportsUpToDate();
    void windowInstallsAndStartsProgram();
    void windowAfterFailureOffersUnchangedProgram_data();
    void windowAfterFailureOffersUnchangedProgram();
    void windowWithoutMainProgram();
    void unwritableFolderIsLeftAlone_data();
    void unwritableFolderIsLeftAlone();

private:
    struct Result
    {
        UpdateRun::Ending ending;
        QString itemText;
        QString itemState;
    };
    [[nodiscard]] QString mainExecutable() const
    {
        return m_dir->filePath(QString::fromLatin1(UpdateFiles::mainExecutable));
    }
    [[nodiscard]] QString programFile(const char *name) const
    {
        return m_dir->filePath(QString::fromLatin1(name));
    }
    void writeSettings(const QString &serverOrigin, const QByteArray &publicKey);
    void serveProgram(const QString &version, const TestSigningKey &key);
    [[nodiscard]] Result runToEnd(UpdateRun &run);
    [[nodiscard]] QByteArray mainProgram() const;
    [[nodiscard]] QByteArray fileContents(const char *name) const;

    MarketSimulator m_simulator;
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_oldProgram;
    QByteArray m_newProgram;
    QByteArray m_oldRules = QByteArrayLiteral(R"({"couriers": []})");
    QByteArray m_newRules = QByteArrayLiteral(R"({"couriers": [{"names": ["圆通速递"]}]})");
    TestSigningKey m_key;
};

void TestUpdateRun::initTestCase()
{
    m_key = TestSigningKey::generate();
    QVERIFY(m_simulator.listen(0) != 0);
    UpdatePrompt::setAnswerer(answerBox);
}

void TestUpdateRun::init()
{
    shownBoxes.clear();
    nextAnswer = QMessageBox::No;
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());

    m_oldProgram = standInProgram(u"4.0.9.0"_s);
    QFile program(mainExecutable());
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write(m_oldProgram);
    program.close();
    QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QFile rules(programFile(UpdateFiles::courierRules));
    QVERIFY(rules.open(QIODevice::WriteOnly));
    rules.write(m_oldRules);
    rules.close();
    QVERIFY(rules.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    writeSettings(m_simulator.origin(), m_key.publicKey);
    m_simulator.updateService().setFault(UpdateService::Fault::None);
    m_simulator.updateService().setRules({}, {});
    serveProgram(u"4.0.10.0"_s, m_key);
}

void TestUpdateRun::writeSettings(const QString &serverOrigin, const QByteArray &publicKey)
{
    QSettings ini(programFile(UpdateFiles::settingsFile), QSettings::IniFormat);
    ini.setValue(u"updateServerHost"_s, serverOrigin);
    ini.setValue(u"updatePublicKey"_s, QString::fromLatin1(publicKey.toBase64()));
}

void TestUpdateRun::serveProgram(const QString &version, const TestSigningKey &key)
{
    m_newProgram = standInProgram(version);
    UpdateService &service = m_simulator.updateService();
    service.setVersionText(version.toLatin1());
    service.setExecutable(m_newProgram);
    service.setSignature(key.sign(m_newProgram));
}

TestUpdateRun::Result TestUpdateRun::runToEnd(UpdateRun &run)
{
    Result result{UpdateRun::Ending::Cancelled, {}, {}};
    connect(&run, &UpdateRun::itemTextChanged, this,
            [&result](const QString &text) { result.itemText = text; });
    connect(&run, &UpdateRun::itemStateChanged, this,
            [&result](const QString &state) { result.itemState = state; });
    QSignalSpy finished(&run, &UpdateRun::finished);
    run.start();
    if (finished.isEmpty() && !finished.wait(30000))
        qFatal("the update run did not end");
    result.ending = finished.first().first().value<UpdateRun::Ending>();
    return result;
}

QByteArray TestUpdateRun::mainProgram() const
{
    return fileContents(UpdateFiles::mainExecutable);
}

QByteArray TestUpdateRun::fileContents(const char *name) const
{
    QFile file(programFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestUpdateRun::upToDate_data()
{
    QTest::addColumn<QByteArray>("versionPage");
    QTest::addColumn<UpdateService::Fault>("fault");

    QTest::newRow("same version") << QByteArray("4.0.9.0") << UpdateService::Fault::None;
    QTest::newRow("same version, page ends in a line break")
        << QByteArray("4.0.9.0\r\n") << UpdateService::Fault::None;
    QTest::newRow("older version on the server")
        << QByteArray("4.0.8.12") << UpdateService::Fault::None;
}

void TestUpdateRun::upToDate()
{
    QFETCH(QByteArray, versionPage);
    QFETCH(UpdateService::Fault, fault);
    m_simulator.updateService().setVersionText(versionPage);
    m_simulator.updateService().setFault(fault);

    UpdateRun run(m_dir->path());
    QSignalSpy status(&run, &UpdateRun::statusChanged);
    const Result result = runToEnd(run);
    QCOMPARE(result.ending, UpdateRun::Ending::UpToDate);
    QCOMPARE(status.last().at(0).toString(), UpdateText::upToDateTitle());
    QCOMPARE(status.last().at(1).toString(), UpdateText::upToDateMessage());
    QCOMPARE(mainProgram(), m_oldProgram);
    QVERIFY(!QFile::exists(programFile(UpdateFiles::temporaryDownload)));
}

void TestUpdateRun::serverThatCannotBeAskedIsAnError_data()
{
    QTest::addColumn<QString>("serverPath"); // after the simulator's origin; empty for none
    QTest::addColumn<QString>("origin");     // instead of the simulator's; empty for none
    QTest::addColumn<QByteArray>("versionPage");
    QTest::addColumn<UpdateService::Fault>("fault");

    const auto none = UpdateService::Fault::None;
    QTest::newRow("nothing listens")
        << QString() << u"http://127.0.0.1:1"_s << QByteArray("4.0.10.0") << none;
    QTest::newRow("server address with a path")
        << u"/dorrik"_s << QString() << QByteArray("4.0.10.0") << none;
    QTest::newRow("version page is not a version")
        << QString() << QString() << QByteArray("<html>busy</html>") << none;
    QTest::newRow("new version but no file to size")
        << QString() << QString() << QByteArray("4.0.10.0")
        << UpdateService::Fault::ExecutableMissing;
}

void TestUpdateRun::serverThatCannotBeAskedIsAnError()
{
    QFETCH(QString, serverPath);
    QFETCH(QString, origin);
    QFETCH(QByteArray, versionPage);
    QFETCH(UpdateService::Fault, fault);
    writeSettings((origin.isEmpty() ? m_simulator.origin() : origin) + serverPath, m_key.publicKey);
    m_simulator.updateService().setVersionText(versionPage);
    m_simulator.updateService().setFault(fault);

    UpdateRun run(m_dir->path());
    QSignalSpy status(&run, &UpdateRun::statusChanged);
    const Result result = runToEnd(run);
    QCOMPARE(result.ending, UpdateRun::Ending::ServerUnreachable);
    QCOMPARE(status.last().at(0).toString(), UpdateText::serverUnreachableTitle());
    const QString message = status.last().at(1).toString();
    QVERIFY2(message.contains(u"没有安装任何文件"_s), qPrintable(message));
    QCOMPARE(mainProgram(), m_oldProgram);
    QVERIFY(!QFile::exists(programFile(UpdateFiles::temporaryDownload)));
}

void TestUpdateRun::downloadReplacesProgram()
{
    UpdateRun run(m_dir->path());
    QSignalSpy progressStarted(&run, &UpdateRun::progressStarted);
    QSignalSpy status(&run, &UpdateRun::statusChanged);
    const Result result = runToEnd(run);

    QCOMPARE(result.ending, UpdateRun::Ending::Installed);
    QCOMPARE(result.itemText, UpdateText::DownloadItemText(u"4.0.10.0"_s, m_newProgram.size()));
    QCOMPARE(result.itemState, UpdateText::done());
    QCOMPARE(status.last().at(0).toString(), UpdateText::finishedStatus());
    QCOMPARE(mainProgram(), m_newProgram);
    QCOMPARE(ReadFileVersionText(mainExecutable()), u"4.0.10.0"_s);
    QVERIFY(QFile::permissions(mainExecutable()).testFlag(QFile::ExeOwner));
    QVERIFY(!QFile::exists(programFile(UpdateFiles::temporaryDownload)));
    QVERIFY(!QFile::exists(programFile(UpdateFiles::previousExecutable)));
    // The download announced its size to the progress bar.
    QVERIFY(std::any_of(progressStarted.cbegin(), progressStarted.cend(), [&](const auto &args) {
        return args.first().toLongLong() == m_newProgram.size();
    }));
}

void TestUpdateRun::faultyDownloadLeavesOldProgram_data()
{
    QTest::addColumn<UpdateService::Fault>("fault");
    QTest::addColumn<bool>("signedByStranger");
    QTest::addColumn<bool>("keyInSettings");
    QTest::addColumn<QString>("state");

    const QString signature = UpdateText::signatureFailedState();
    QTest::newRow("wrong signature")
        << UpdateService::Fault::WrongSignature << false << true << signature;
    QTest::newRow("missing signature")
        << UpdateService::Fault::SignatureMissing << false << true << signature;
    QTest::newRow("signed with another key")
        << UpdateService::Fault::None << true << true << signature;
    QTest::newRow("no public key in the settings")
        << UpdateService::Fault::None << false << false << signature;
    QTest::newRow("download cut off halfway")
        << UpdateService::Fault::Truncated << false << true << UpdateText::incompleteState();
    QTest::newRow("download missing after its size was announced")
        << UpdateService::Fault::DownloadMissing << false << true << UpdateText::failedState();
}

void TestUpdateRun::faultyDownloadLeavesOldProgram()
{
    QFETCH(UpdateService::Fault, fault);
    QFETCH(bool, signedByStranger);
    QFETCH(bool, keyInSettings);
    QFETCH(QString, state);
    m_simulator.updateService().setFault(fault);
    if (signedByStranger)
        serveProgram(u"4.0.10.0"_s, TestSigningKey::generate());
    if (!keyInSettings)
        writeSettings(m_simulator.origin(), {});

    UpdateRun run(m_dir->path());
    QSignalSpy status(&run, &UpdateRun::statusChanged);
    const Result result = runToEnd(run);
    QCOMPARE(result.ending, UpdateRun::Ending::NotInstalled);
    QCOMPARE(result.itemState, state);
    // The title and the message say it failed and the old program stays.
    QCOMPARE(status.last().at(0).toString(), UpdateText::notInstalledTitle());
    QCOMPARE(status.last().at(1).toString(), UpdateText::notInstalledMessage());
    QCOMPARE(mainProgram(), m_oldProgram);
    QVERIFY(!QFile::exists(programFile(UpdateFiles::temporaryDownload)));
}

void TestUpdateRun::failedMoveLeavesOldProgram()
{
    UpdateRun run(m_dir->path());
    run.setRenameFile([](const QString &, const QString &) { return false; });
    QSignalSpy status(&run, &UpdateRun::statusChanged);
    const Result result = runToEnd(run);
    QCOMPARE(result.ending, UpdateRun::Ending::NotInstalled);
    QCOMPARE(result.itemState, UpdateText::failedState());
    QCOMPARE(status.last().at(0).toString(), UpdateText::notInstalledTitle());
    QCOMPARE(status.last().at(1).toString(), UpdateText::notInstalledMessage());
    QCOMPARE(mainProgram(), m_oldProgram);
    QVERIFY(!QFile::exists(programFile(UpdateFiles::temporaryDownload)));
}

void TestUpdateRun::rulesComeWithNewProgram_data()
{
    QTest::addColumn<bool>("served");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("oldRulesInstalled");
    QTest::addColumn<UpdateService::Fault>("programFault");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("rulesState"); // empty: no line for the rules

    const auto none = UpdateService::Fault::None;
    const QByteArray signature = m_key.sign(m_newRules);
    const QString refused = UpdateText::signatureFailedState();
    QTest::newRow("signed rules replace the old ones")
        << true << signature << true << none << true << UpdateText::done();
    QTest::newRow("first rules file")
        << true << signature << false << none << true << UpdateText::done();
    QTest::newRow("server without rules")
        << false << signature << true << none << false << QString();
    QTest::newRow("rules signed with another key")
        << true << TestSigningKey::generate().sign(m_newRules) << true << none << false << refused;
    QTest::newRow("rules without signature")
        << true << QByteArray() << true << none << false << refused;
    QTest::newRow("program refused, rules left alone")
        << true << signature << true << UpdateService::Fault::WrongSignature << false << QString();
}

// The couriers' rules file is replaced after a new program, checked with the same key.
void TestUpdateRun::rulesComeWithNewProgram()
{
    QFETCH(bool, served);
    QFETCH(QByteArray, signature);
    QFETCH(bool, oldRulesInstalled);
    QFETCH(UpdateService::Fault, programFault);
    QFETCH(bool, replaced);
    QFETCH(QString, rulesState);
    if (served)
        m_simulator.updateService().setRules(m_newRules, signature);
    m_simulator.updateService().setFault(programFault);
    const QString rulesFile = programFile(UpdateFiles::courierRules);
    if (!oldRulesInstalled)
        QVERIFY(QFile::remove(rulesFile));

    UpdateRun run(m_dir->path());
    QSignalSpy rulesLine(&run, &UpdateRun::rulesStateChanged);
    const Result result = runToEnd(run);
    const bool programInstalled = programFault == UpdateService::Fault::None;
    QCOMPARE(result.ending,
             programInstalled ? UpdateRun::Ending::Installed : UpdateRun::Ending::NotInstalled);
    QCOMPARE(mainProgram(), programInstalled ? m_newProgram : m_oldProgram);
    QCOMPARE(fileContents(UpdateFiles::courierRules),
             replaced ? m_newRules : (oldRulesInstalled ? m_oldRules : QByteArray()));
    if (rulesState.isEmpty()) {
        QVERIFY(rulesLine.isEmpty());
    } else {
        QCOMPARE(rulesLine.size(), 1);
        QCOMPARE(rulesLine.first().at(0).toString(), UpdateText::rulesItemText());
        QCOMPARE(rulesLine.first().at(1).toString(), rulesState);
    }
    if (replaced) {
        // The old file's mode (0640 here), else that of the program's other files.
        namespace fs = std::filesystem;
        const fs::perms mode = fs::status(rulesFile.toStdString()).permissions();
        QCOMPARE(mode, oldRulesInstalled ? fs::perms(0640) : fs::perms(0644));
    }
    QVERIFY(!QFile::exists(programFile(UpdateFiles::rulesTemporaryDownload)));
    QVERIFY(!QFile::exists(programFile(UpdateFiles::temporaryDownload)));
}

void TestUpdateRun::windowReportsRefusedRules()
{
    m_simulator.updateService().setRules(m_newRules, TestSigningKey::generate().sign(m_newRules));
    UpdateWindow window(m_dir->path());
    window.show();
    auto *cancel = window.findChild<QPushButton *>(u"_Cancel"_s);
    QTRY_COMPARE_WITH_TIMEOUT(cancel->text(), UpdateText::done(), 30000);

    auto *grid = window.findChild<QTableWidget *>(u"_StringGrid"_s);
    QCOMPARE(grid->item(0, 1)->text(), UpdateText::done());
    QCOMPARE(grid->item(1, 0)->text(), UpdateText::rulesItemText());
    QCOMPARE(grid->item(1, 1)->text(), UpdateText::signatureFailedState());
    QCOMPARE(fileContents(UpdateFiles::courierRules), m_oldRules);
}

// The folder stops taking files while the download runs: the verified file has nowhere to go, and
// that is no network error.
void TestUpdateRun::unwritableFolderIsNamed()
{
    UpdateRun run(m_dir->path());
    std::optional<ReadOnlyPath> readOnly;
    connect(&run, &UpdateRun::itemStateChanged, this, [&](const QString &state) {
        if (state == UpdateText::downloadingState())
            readOnly.emplace(m_dir->path());
    });
    QSignalSpy status(&run, &UpdateRun::statusChanged);
    const Result result = runToEnd(run);
    if (!readOnly->isEffective())
        QSKIP("this platform gives no way to make a folder unwritable");
    QCOMPARE(result.ending, UpdateRun::Ending::NotInstalled);
    QCOMPARE(result.itemState, UpdateText::folderFailedState());
    QCOMPARE(status.last().at(0).toString(), UpdateText::notInstalledTitle());
    QCOMPARE(status.last().at(1).toString(),
             DataFolder::folderNotWritableNotice(run.programFolder()));
    QCOMPARE(mainProgram(), m_oldProgram);
    QVERIFY(!QFile::exists(programFile(UpdateFiles::temporaryDownload)));
}

void TestUpdateRun::missingMainProgramEndsRun()
{
    QVERIFY(QFile::remove(mainExecutable()));
    UpdateRun run(m_dir->path());
    QCOMPARE(runToEnd(run).ending, UpdateRun::Ending::MainProgramMissing);
}

void TestUpdateRun::cancelStopsRun_data()
{
    QTest::addColumn<QString>("cancelAtState"); // empty: right after the start
    QTest::newRow("before the check") << QString();
    QTest::newRow("after the download") << UpdateText::downloadedState();
}

void TestUpdateRun::cancelStopsRun()
{
    QFETCH(QString, cancelAtState);
    UpdateRun run(m_dir->path());
    connect(&run, &UpdateRun::itemStateChanged, this, [&](const QString &state) {
        if (state == cancelAtState)
            run.cancel();
    });
    QSignalSpy finished(&run, &UpdateRun::finished);
    run.start();
    if (cancelAtState.isEmpty())
        run.cancel();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().value<UpdateRun::Ending>(), UpdateRun::Ending::Cancelled);
    QCOMPARE(mainProgram(), m_oldProgram);
    QVERIFY(!QFile::exists(programFile(UpdateFiles::temporaryDownload)));
}

void TestUpdateRun::windowReportsUpToDate()
{
    m_simulator.updateService().setVersionText("4.0.9.0\r\n");
    UpdateWindow window(m_dir->path());
    window.show();
    QCOMPARE(window.windowTitle(), UpdateText::windowCaption());
    QCOMPARE(window.findChild<QLabel *>(u"_Title"_s)->text(), UpdateText::waiting());

    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
    QCOMPARE(window.findChild<QLabel *>(u"_Title"_s)->text(), UpdateText::upToDateTitle());
    QCOMPARE(window.findChild<QPushButton *>(u"_Cancel"_s)->text(), UpdateText::done());
    QCOMPARE(shownBoxes.size(), 2);
    QCOMPARE(shownBoxes.at(0).icon, QMessageBox::Information);
    QCOMPARE(shownBoxes.at(0).caption, UpdateText::onlineUpgradeCaption());
    QCOMPARE(shownBoxes.at(0).text, UpdateText::upToDateMessage());
    QCOMPARE(shownBoxes.at(1).icon, QMessageBox::Question);
    QCOMPARE(shownBoxes.at(1).text, UpdateText::startProgramQuestion());
    QVERIFY(!QFile::exists(m_dir->filePath(u"started"_s)));
}

void TestUpdateRun::windowInstallsAndStartsProgram()
{
#ifndef Q_OS_UNIX
    QSKIP("the stand-in programs are shell scripts");
#endif
    UpdateWindow window(m_dir->path());
    window.show();
    auto *cancel = window.findChild<QPushButton *>(u"_Cancel"_s);
    QCOMPARE(cancel->text(), UpdateText::cancel());
    QTRY_COMPARE_WITH_TIMEOUT(cancel->text(), UpdateText::done(), 30000);

    auto *grid = window.findChild<QTableWidget *>(u"_StringGrid"_s);
    QCOMPARE(grid->item(0, 1)->text(), UpdateText::done());
    QCOMPARE(grid->item(0, 0)->text(),
             UpdateText::DownloadItemText(u"4.0.10.0"_s, m_newProgram.size()));
    QCOMPARE(window.findChild<QLabel *>(u"_MsgCaption"_s)->text(), UpdateText::finishedStatus());
    QVERIFY(window.findChild<QProgressBar *>(u"_ProgressBar"_s)->isHidden());
    QVERIFY(window.isVisible());
    QVERIFY(shownBoxes.isEmpty());

    nextAnswer = QMessageBox::Yes;
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(shownBoxes.size(), 1);
    QCOMPARE(shownBoxes.first().text, UpdateText::startProgramQuestion());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(u"started"_s)), 30000);
}

void TestUpdateRun::windowWithoutMainProgram()
{
    QVERIFY(QFile::remove(mainExecutable()));
    UpdateWindow window(m_dir->path());
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
    QCOMPARE(shownBoxes.size(), 1);
    QCOMPARE(shownBoxes.first().icon, QMessageBox::Warning);
    QCOMPARE(shownBoxes.first().caption, UpdateText::errorCaption());
    QCOMPARE(shownBoxes.first().text, UpdateText::mainProgramMissing());
}

void TestUpdateRun::windowAfterFailureOffersUnchangedProgram_data()
{
    QTest::addColumn<bool>("serverUnreachable"); // else the download fails
    QTest::newRow("download failed") << false;
    QTest::newRow("server unreachable") << true;
}

void TestUpdateRun::windowAfterFailureOffersUnchangedProgram()
{
#ifndef Q_OS_UNIX
    QSKIP("the stand-in programs are shell scripts");
#endif
    QFETCH(bool, serverUnreachable);
    if (serverUnreachable)
        writeSettings(u"http://127.0.0.1:1"_s, m_key.publicKey);
    else
        m_simulator.updateService().setFault(UpdateService::Fault::DownloadMissing);
    nextAnswer = QMessageBox::Yes;
    UpdateWindow window(m_dir->path());
    window.show();
    auto *cancel = window.findChild<QPushButton *>(u"_Cancel"_s);
    QTRY_COMPARE_WITH_TIMEOUT(cancel->text(), UpdateText::done(), 30000);
    if (serverUnreachable) {
        // Said in a box, after which the window closes as it does when there is nothing new.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
        QCOMPARE(shownBoxes.size(), 2);
        QCOMPARE(shownBoxes.first().icon, QMessageBox::Warning);
        QCOMPARE(shownBoxes.first().text, window.findChild<QLabel *>(u"_MsgCaption"_s)->text());
        QVERIFY(shownBoxes.first().text.contains(u"没有安装任何文件"_s));
    } else {
        // The window says the update failed, not that it finished.
        QCOMPARE(window.findChild<QLabel *>(u"_Title"_s)->text(), UpdateText::notInstalledTitle());
        QCOMPARE(window.findChild<QLabel *>(u"_MsgCaption"_s)->text(),
                 UpdateText::notInstalledMessage());
        QCOMPARE(window.findChild<QTableWidget *>(u"_StringGrid"_s)->item(0, 1)->text(),
                 UpdateText::failedState());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(shownBoxes.size(), 1);
    }
    QCOMPARE(shownBoxes.last().icon, QMessageBox::Question);
    QCOMPARE(shownBoxes.last().text, UpdateText::startUnchangedProgramQuestion());
    for (const UpdatePrompt::Box &box : std::as_const(shownBoxes))
        QVERIFY(!box.text.contains(u"软件及组件都是最新的"_s));
    // The old program starts.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(u"started"_s)), 30000);
    QCOMPARE(mainProgram(), m_oldProgram);
}

void TestUpdateRun::unwritableFolderIsLeftAlone_data()
{
    QTest::addColumn<bool>("packageMarker");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("installed by the package") << true << QMessageBox::Information;
    QTest::newRow("read-only copy") << false << QMessageBox::Warning;
}

void TestUpdateRun::unwritableFolderIsLeftAlone()
{
    QFETCH(bool, packageMarker);
    QFETCH(QMessageBox::Icon, icon);
    if (packageMarker) {
        QFile marker(m_dir->filePath(QString::fromLatin1(DataFolder::packageMarker)));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    // A newer version is on the server, but the program folder is not the user's to write.
    const ReadOnlyPath readOnly(m_dir->path());
    if (!readOnly.isEffective())
        QSKIP("this platform gives no way to make a folder unwritable");
    UpdateWindow window(m_dir->path());
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);

    QCOMPARE(shownBoxes.size(), 1);
    QCOMPARE(shownBoxes.first().icon, icon);
    QCOMPARE(shownBoxes.first().caption, UpdateText::onlineUpgradeCaption());
    QCOMPARE(shownBoxes.first().text,
             packageMarker ? DataFolder::packageUpdateNotice()
                           : DataFolder::folderNotWritableNotice(m_dir->path() + u'/'));
    // The run stopped before it asked the server.
    QCOMPARE(window.findChild<QLabel *>(u"_Title"_s)->text(), UpdateText::waiting());
    QCOMPARE(mainProgram(), m_oldProgram);
    QVERIFY(!QFile::exists(m_dir->filePath(u"started"_s)));
}

QTEST_MAIN(TestUpdateRun)
#include "tst_updaterun.moc"
