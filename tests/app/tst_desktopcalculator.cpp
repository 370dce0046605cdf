#include "app/platform/shellopen.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The calculator of 工具 → 计算器: the desktop's own, found among the applications it lists by the
// category "Calculator", and started as its menu starts it.
class TestDesktopCalculator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noCalculatorListed();
    void listedCalculatorStarts_data();
    void listedCalculatorStarts();
    void entriesThatAreNoCalculatorAreLeftOut_data();
    void entriesThatAreNoCalculatorAreLeftOut();

private:
    void writeEntry(const QString &name, const QString &text);
    [[nodiscard]] QString program() const { return m_data->filePath(u"calculator.sh"_s); }
    [[nodiscard]] QString marker() const { return m_data->filePath(u"started.txt"_s); }

    std::unique_ptr<QTemporaryDir> m_data;
    QByteArray m_dataHome;
    QByteArray m_dataDirs;
};

void TestDesktopCalculator::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    m_dataHome = qgetenv("XDG_DATA_HOME");
    m_dataDirs = qgetenv("XDG_DATA_DIRS");
    // The desktop's folders of applications: this test's only.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->filePath(u"home"_s)));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data->filePath(u"system"_s)));
    QFile script(program());
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"started $*\" > \"" + QFile::encodeName(marker()) +
                 ".part\"\n"
                 "mv \"" +
                 QFile::encodeName(marker()) + ".part\" \"" + QFile::encodeName(marker()) + "\"\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
}

void TestDesktopCalculator::cleanup()
{
    qputenv("XDG_DATA_HOME", m_dataHome);
    qputenv("XDG_DATA_DIRS", m_dataDirs);
    m_data.reset();
}

void TestDesktopCalculator::writeEntry(const QString &name, const QString &text)
{
    const QString folder = m_data->filePath(u"system/applications"_s);
    QVERIFY(QDir().mkpath(folder));
    QFile entry(folder + u'/' + name);
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write(text.toUtf8());
}

void TestDesktopCalculator::noCalculatorListed()
{
    writeEntry(u"org.example.Editor.desktop"_s,
               u"[Desktop Entry]\nType=Application\nName=Editor\nExec="_s + program() +
                   u"\nCategories=Utility;TextEditor;\n"_s);
    QVERIFY(!CalculatorAvailable());
    QVERIFY(!StartCalculator());
    QVERIFY(!QFileInfo::exists(marker()));
}

void TestDesktopCalculator::listedCalculatorStarts_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("arguments"); // what the program was started with
    QTest::newRow("plain") << u"%1"_s << QString();
    QTest::newRow("field codes left out") << u"%1 %U --mode=basic"_s << u"--mode=basic"_s;
    QTest::newRow("quoted program") << u"\"%1\" %f"_s << QString();
}

void TestDesktopCalculator::listedCalculatorStarts()
{
    QFETCH(QString, exec);
    QFETCH(QString, arguments);
    writeEntry(u"org.example.Calculator.desktop"_s,
               u"[Desktop Entry]\nType=Application\nName=Calculator\nName[zh_CN]=计算器\nExec="_s +
                   exec.arg(program()) + u"\nCategories=GTK;Utility;Calculator;\n"_s);
    QVERIFY(CalculatorAvailable());
    QVERIFY(StartCalculator());
    QTRY_VERIFY(QFileInfo::exists(marker()));
    QFile started(marker());
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(started.readAll()).trimmed(),
             QString(u"started "_s + arguments).trimmed());
}

void TestDesktopCalculator::entriesThatAreNoCalculatorAreLeftOut_data()
{
    QTest::addColumn<QString>("lines");
    QTest::newRow("hidden from the menus") << u"NoDisplay=true"_s;
    QTest::newRow("uninstalled") << u"Hidden=true"_s;
    QTest::newRow("its program missing") << u"TryExec=no-such-calculator-here"_s;
}

void TestDesktopCalculator::entriesThatAreNoCalculatorAreLeftOut()
{
    QFETCH(QString, lines);
    writeEntry(u"org.example.Calculator.desktop"_s,
               u"[Desktop Entry]\nType=Application\nName=Calculator\nExec="_s + program() +
                   u"\nCategories=Utility;Calculator;\n"_s + lines + u'\n');
    QVERIFY(!CalculatorAvailable());
}

QTEST_MAIN(TestDesktopCalculator)
#include "tst_desktopcalculator.moc"
