#include "base/filedialog.h"
#include "base/messagebox.h"
#include "textutil/programclosing.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(MessageBox::Button)

// The message and file-dialog hooks: who answers, in which order, and what the observer sees.
class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void withoutAnyAnswererNobodyAnswers();
    void answererComesBeforeTheDefaultAndAnEmptyOneRestoresIt();
    void usualBoxesCarryTheirIconAndButtons();
    void questionIsTrueOnlyForYes_data();
    void questionIsTrueOnlyForYes();
    void closingProgramAsksNobody();
    void buttonCaptions_data();
    void buttonCaptions();
    void fileDialogDefaultAnswerIsTakenAsItIs();
};

void TestMessageBox::cleanup()
{
    ProgramClosing::resetForTesting();
    MessageBox::setAnswerer({});
    MessageBox::setDefaultAnswerer({});
    MessageBox::setObserver({});
    FileDialog::setAnswerer({});
    FileDialog::setDefaultAnswerer({});
}

void TestMessageBox::withoutAnyAnswererNobodyAnswers()
{
    QList<MessageBox::Button> observed;
    MessageBox::setObserver([&observed](const MessageRequest &, MessageBox::Button answer) {
        observed.append(answer);
    });
    QCOMPARE(MessageBox::show({u"是否继续?"_s, MessageBox::notice(), MessageBox::Question,
                               MessageBox::Yes | MessageBox::No}),
             MessageBox::NoButton);
    QVERIFY(!MessageBox::question(u"是否继续?"_s));
    QCOMPARE(observed, (QList<MessageBox::Button>{MessageBox::NoButton, MessageBox::NoButton}));
    QCOMPARE(FileDialog::getOpenFileName(u"导入数据"_s, u"csv|*.csv"_s, u"csv"_s), QString());
}

void TestMessageBox::answererComesBeforeTheDefaultAndAnEmptyOneRestoresIt()
{
    QStringList askedBy;
    MessageBox::setDefaultAnswerer([&askedBy](const MessageRequest &) {
        askedBy.append(u"default"_s);
        return MessageBox::Ok;
    });
    MessageBox::information(u"完成"_s);
    MessageBox::setAnswerer([&askedBy](const MessageRequest &) {
        askedBy.append(u"answerer"_s);
        return MessageBox::Ok;
    });
    MessageBox::information(u"完成"_s);
    MessageBox::setAnswerer({});
    MessageBox::information(u"完成"_s);
    QCOMPARE(askedBy, (QStringList{u"default"_s, u"answerer"_s, u"default"_s}));
}

void TestMessageBox::usualBoxesCarryTheirIconAndButtons()
{
    QList<MessageRequest> shown;
    MessageBox::setAnswerer([&shown](const MessageRequest &request) {
        shown.append(request);
        return MessageBox::Ok;
    });
    MessageBox::setProgramTitle(u"代发助手"_s);
    MessageBox::information(u"一"_s);
    MessageBox::warning(u"二"_s, u"注意"_s);
    MessageBox::error(u"三"_s);
    MessageBox::generalError(u"四"_s);
    (void)MessageBox::question(u"五"_s);

    QCOMPARE(shown.size(), 5);
    const QList<MessageBox::Icon> icons{MessageBox::Information, MessageBox::Warning,
                                        MessageBox::Critical, MessageBox::Critical,
                                        MessageBox::Question};
    const QStringList captions{u"提示"_s, u"注意"_s, u"提示"_s, u"代发助手"_s, u"提示"_s};
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown.at(i).icon, icons.at(i));
        QCOMPARE(shown.at(i).caption, captions.at(i));
    }
    QCOMPARE(shown.at(0).buttons, MessageBox::Buttons(MessageBox::Ok));
    QCOMPARE(shown.at(4).buttons, MessageBox::Yes | MessageBox::No);
}

void TestMessageBox::questionIsTrueOnlyForYes_data()
{
    QTest::addColumn<MessageBox::Button>("answer");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << MessageBox::Yes << true;
    QTest::newRow("no") << MessageBox::No << false;
    QTest::newRow("closed without a button") << MessageBox::NoButton << false;
}

void TestMessageBox::questionIsTrueOnlyForYes()
{
    QFETCH(MessageBox::Button, answer);
    QFETCH(bool, expected);
    MessageBox::setAnswerer([answer](const MessageRequest &) { return answer; });
    QCOMPARE(MessageBox::question(u"是否继续?"_s), expected);
}

void TestMessageBox::closingProgramAsksNobody()
{
    int asked = 0;
    MessageBox::setAnswerer([&asked](const MessageRequest &) {
        ++asked;
        return MessageBox::Yes;
    });
    ProgramClosing::begin();
    QVERIFY(!MessageBox::question(u"是否继续?"_s));
    QCOMPARE(asked, 0);
}

void TestMessageBox::buttonCaptions_data()
{
    QTest::addColumn<MessageBox::Button>("button");
    QTest::addColumn<QString>("caption");
    QTest::newRow("yes") << MessageBox::Yes << u"是(&Y)"_s;
    QTest::newRow("no") << MessageBox::No << u"否(&N)"_s;
    QTest::newRow("ok") << MessageBox::Ok << u"确定"_s;
    QTest::newRow("cancel") << MessageBox::Cancel << u"取消"_s;
    QTest::newRow("open") << MessageBox::Open << u"预览(&P)..."_s;
    QTest::newRow("none") << MessageBox::NoButton << QString();
}

void TestMessageBox::buttonCaptions()
{
    QFETCH(MessageBox::Button, button);
    QFETCH(QString, caption);
    QCOMPARE(MessageBox::buttonCaption(button), caption);
}

void TestMessageBox::fileDialogDefaultAnswerIsTakenAsItIs()
{
    FileDialog::setDefaultAnswerer([](const FileRequest &) { return u"/tmp/chosen"_s; });
    QCOMPARE(FileDialog::getSaveFileName(u"导出数据"_s, u"csv|*.csv"_s, u"csv"_s, u"x"_s),
             u"/tmp/chosen"_s);
    FileDialog::setAnswerer([](const FileRequest &) { return u"/tmp/answered"_s; });
    QCOMPARE(FileDialog::getSaveFileName(u"导出数据"_s, u"csv|*.csv"_s, u"csv"_s, u"x"_s),
             u"/tmp/answered.csv"_s);
}

QTEST_GUILESS_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
