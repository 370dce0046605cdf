#include "base/filedialog.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void qtNameFilter_data();
    void qtNameFilter();
    void defaultSuffix_data();
    void defaultSuffix();
    void nextFileNameAnswersOneDialogOnly();
    void emptyNextFileNameCancels();
    void observerSeesEveryRequestAndAnswer();
};

void TestFileDialog::cleanup()
{
    FileDialog::setAnswerer({});
    FileDialog::setObserver({});
}

void TestFileDialog::qtNameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one pattern") << u"csv 文件(*.csv)|*.csv"_s << u"csv 文件(*.csv) (*.csv)"_s;
    QTest::newRow("two patterns") << u"CSV格式(*.csv)|*.csv;*.txt"_s
                                  << u"CSV格式(*.csv) (*.csv *.txt)"_s;
    QTest::newRow("two choices") << u"csv|*.csv|all|*.*"_s << u"csv (*.csv);;all (*.*)"_s;
}

void TestFileDialog::qtNameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(FileDialog::qtNameFilter(filter), expected);
}

void TestFileDialog::defaultSuffix_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("added without a suffix")
        << u"/tmp/已买_csv20240115"_s << u"/tmp/已买_csv20240115.csv"_s;
    QTest::newRow("kept with a suffix") << u"/tmp/orders.txt"_s << u"/tmp/orders.txt"_s;
    QTest::newRow("cancel stays empty") << QString() << QString();
}

void TestFileDialog::defaultSuffix()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(FileDialog::withDefaultSuffix(fileName, u"csv"_s), expected);
}

void TestFileDialog::nextFileNameAnswersOneDialogOnly()
{
    int asked = 0;
    FileDialog::setAnswerer([&asked](const FileRequest &) {
        ++asked;
        return u"/tmp/answered.csv"_s;
    });
    FileDialog::setNextFileName(u"/tmp/next"_s);
    QCOMPARE(FileDialog::getOpenFileName(u"导入数据"_s, u"csv|*.csv"_s, u"csv"_s),
             u"/tmp/next.csv"_s);
    QCOMPARE(asked, 0);
    QCOMPARE(FileDialog::getOpenFileName(u"导入数据"_s, u"csv|*.csv"_s, u"csv"_s),
             u"/tmp/answered.csv"_s);
    QCOMPARE(asked, 1);
}

void TestFileDialog::emptyNextFileNameCancels()
{
    FileDialog::setAnswerer([](const FileRequest &) { return u"/tmp/answered.csv"_s; });
    FileDialog::setNextFileName(QString());
    QCOMPARE(FileDialog::getSaveFileName(u"导出数据"_s, u"csv|*.csv"_s, u"csv"_s, u"x"_s),
             QString());
}

void TestFileDialog::observerSeesEveryRequestAndAnswer()
{
    FileRequest seen;
    QString seenAnswer;
    FileDialog::setObserver([&](const FileRequest &request, const QString &answer) {
        seen = request;
        seenAnswer = answer;
    });
    FileDialog::setNextFileName(u"/tmp/t.csv"_s);
    (void)FileDialog::getSaveFileName(u"下载导入模版"_s, u"csv 文件(*.csv)|*.csv"_s, u"csv"_s,
                                      u"导入模版.csv"_s);
    QCOMPARE(seen.kind, FileRequest::Save);
    QCOMPARE(seen.title, u"下载导入模版"_s);
    QCOMPARE(seen.filter, u"csv 文件(*.csv)|*.csv"_s);
    QCOMPARE(seen.defaultSuffix, u"csv"_s);
    QCOMPARE(seen.proposedName, u"导入模版.csv"_s);
    QCOMPARE(seenAnswer, u"/tmp/t.csv"_s);
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
