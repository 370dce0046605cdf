/*
 * Installs the translations on the running application once, then builds a file dialog and a
 * message box and reads the texts off their child widgets. Nothing is shown on screen or clicked.
 */
#include "base/qttranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt's standard dialogs with the translations the program installs: in Chinese, not in English.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileDialogSpeaksChinese_data();
    void fileDialogSpeaksChinese();
    void messageBoxButtonsSpeakChinese();
};

void TestQtTranslations::initTestCase()
{
    // Qt Test runs this before the other slots and skips them if it fails, so a missing package
    // gives one clear message. Dialogs built afterwards take their texts from the installed
    // translators.
    QVERIFY2(InstallQtTranslations(*QCoreApplication::instance()),
             "Qt's translations are missing: install qt6-translations-l10n (scripts/install-deps)");
}

void TestQtTranslations::fileDialogSpeaksChinese_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("english"); // the accept button's English text
    // The ampersand marks the access key and is part of the button's text, so the exact comparison
    // needs it.
    QTest::newRow("open") << int(QFileDialog::AcceptOpen) << u"&Open"_s;
    QTest::newRow("save") << int(QFileDialog::AcceptSave) << u"&Save"_s;
}

void TestQtTranslations::fileDialogSpeaksChinese()
{
    QFETCH(int, mode);
    QFETCH(QString, english);
    // The dialog Qt draws itself, as on a desktop without a file chooser of its own.
    QFileDialog dialog(nullptr, u"导入数据"_s);
    // A native dialog would leave no Qt labels or buttons for findChild to return.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptMode(mode));
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
        QVERIFY(label);
        // Its words, without the access key in brackets: "文件名称(&N)："
        const QString words = QString(label->text()).remove(QRegularExpression(u"\\(&\\w\\)"_s));
        // The example above becomes "文件名称：", which passes; "File name:" would fail.
        QVERIFY2(!words.contains(QRegularExpression(u"[A-Za-z]"_s)), qPrintable(label->text()));
    }
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    for (QAbstractButton *button : buttons->buttons())
        QVERIFY2(button->text() != english && button->text() != u"Cancel"_s,
                 qPrintable(button->text()));
}

void TestQtTranslations::messageBoxButtonsSpeakChinese()
{
    QMessageBox box(QMessageBox::Question, u"提示"_s, u"是否继续?"_s,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), u"取消"_s);
    // Matching a part also catches "&Yes", where the access key is marked.
    QVERIFY(!box.button(QMessageBox::Yes)->text().contains(u"Yes"_s));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
