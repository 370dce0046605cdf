#include "download/pagesource.h"
#include "textutil/gbk.h"

#include <QTest>

using namespace Qt::StringLiterals;

// What a detail page's bytes tell about the document the browser built from them.
class TestPageSource : public QObject
{
    Q_OBJECT

private slots:
    void judges_data();
    void judges();
};

void TestPageSource::judges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("characterSet"); // the browser's
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("readAlike");

    const QString page = u"<html><body>实收款： <strong>139</strong></body></html>\n"_s;
    const QString cut = u"页面不完整: 没有结尾的“</html>”"_s;
    QTest::newRow("whole") << page.toUtf8() << QByteArray("text/html; charset=utf-8") << u"UTF-8"_s
                           << QString() << true;
    QTest::newRow("end tag in capitals, a comment after it")
        << u"<HTML><BODY>x</BODY></HTML><!-- s1 -->"_s.toUtf8() << QByteArray("text/html")
        << u"UTF-8"_s << QString() << true;
    QTest::newRow("cut inside a field")
        << page.left(28).toUtf8() << QByteArray("text/html; charset=utf-8") << u"UTF-8"_s << cut
        << true;
    QTest::newRow("empty") << QByteArray() << QByteArray("text/html") << u"windows-1252"_s
                           << u"页面是空的"_s << true;
    QTest::newRow("blanks only") << QByteArray(" \r\n\t") << QByteArray("text/html")
                                 << u"windows-1252"_s << u"页面是空的"_s << true;
    QTest::newRow("GBK labelled UTF-8, read by the browser as UTF-8")
        << ToGbk(page) << QByteArray("text/html; charset=utf-8") << u"UTF-8"_s << QString()
        << false;
    QTest::newRow("UTF-8 labelled GBK, read by the browser as GBK")
        << page.toUtf8() << QByteArray("text/html; charset=\"gbk\"") << u"GBK"_s << QString()
        << false;
    QTest::newRow("GBK labelled gb2312, read by the browser as GBK")
        << ToGbk(page) << QByteArray("text/html; charset=gb2312") << u"GBK"_s << QString() << true;
}

void TestPageSource::judges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, characterSet);
    QFETCH(QString, problem);
    QFETCH(bool, readAlike);

    const SourceVerdict verdict = JudgePageSource(bytes, contentType, characterSet);
    QCOMPARE(verdict.problem, problem);
    if (!problem.isEmpty())
        return;
    QCOMPARE(verdict.readAlike, readAlike);
    QVERIFY(verdict.text.contains(u"实收款"_s) || verdict.text.contains(u"<BODY>x"_s));
}

QTEST_GUILESS_MAIN(TestPageSource)
#include "tst_pagesource.moc"
