#include "app/widgetprompts.h"
#include "base/filedialog.h"
#include "base/messagebox.h"
#include "support/promptrecorder.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(MessageBox::Button)

// The real boxes and dialogs the program installs at start-up, shown and answered as an operator
// would.
class TestWidgetPrompts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxShowsTheProgramsButtons_data();
    void messageBoxShowsTheProgramsButtons();
    void saveDialogAddsTheSuffixAndCancelIsEmpty();
};

void TestWidgetPrompts::initTestCase()
{
    InstallWidgetPrompts();
}

void TestWidgetPrompts::messageBoxShowsTheProgramsButtons_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<MessageBox::Button>("expected");
    QTest::newRow("yes") << u"是(&Y)"_s << MessageBox::Yes;
    QTest::newRow("no") << u"否(&N)"_s << MessageBox::No;
    QTest::newRow("preview") << u"预览(&P)..."_s << MessageBox::Open;
}

void TestWidgetPrompts::messageBoxShowsTheProgramsButtons()
{
    QFETCH(QString, clicked);
    QFETCH(MessageBox::Button, expected);

    MessageBox::Button answer = MessageBox::NoButton;
    QStringList captions;
    const bool shown = runModal(
        [&] {
            answer = MessageBox::show({u"是否继续?"_s, MessageBox::notice(), MessageBox::Question,
                                       MessageBox::Yes | MessageBox::No | MessageBox::Open});
        },
        [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QCOMPARE(box->text(), u"是否继续?"_s);
            QCOMPARE(box->windowTitle(), u"提示"_s);
            QCOMPARE(box->icon(), QMessageBox::Question);
            for (QAbstractButton *button : box->buttons()) {
                captions.append(button->text());
                if (button->text() == clicked)
                    button->click();
            }
        });
    QVERIFY(shown);
    captions.sort();
    QStringList expectedCaptions{u"是(&Y)"_s, u"否(&N)"_s, u"预览(&P)..."_s};
    expectedCaptions.sort();
    QCOMPARE(captions, expectedCaptions);
    QCOMPARE(answer, expected);
}

void TestWidgetPrompts::saveDialogAddsTheSuffixAndCancelIsEmpty()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString chosen = u"not asked"_s;
    const auto save = [&] {
        chosen = FileDialog::getSaveFileName(u"导出数据"_s, u"CSV格式(*.csv)|*.csv"_s, u"csv"_s,
                                             u"已买"_s);
    };

    QVERIFY(runModal(save, [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"导出数据"_s);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), QStringList{u"CSV格式(*.csv) (*.csv)"_s});
        dialog->setDirectory(folder.path());
        dialog->selectFile(folder.filePath(u"orders"_s));
        static_cast<QDialog *>(dialog)->accept(); // protected in QFileDialog
    }));
    QCOMPARE(chosen, folder.filePath(u"orders.csv"_s));

    QVERIFY(runModal(save, [](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->reject();
    }));
    QCOMPARE(chosen, QString());
}

QTEST_MAIN(TestWidgetPrompts)
#include "tst_widgetprompts.moc"
