#include "textutil/programclosing.h"
#include "textutil/textutil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestTextUtil : public QObject
{
    Q_OBJECT

private slots:
    void cutBetween_data();
    void cutBetween();
    void trimText_data();
    void trimText();
    void splitText_data();
    void splitText();
    void isDecimalText_data();
    void isDecimalText();
    void decodeHtmlEntities_data();
    void decodeHtmlEntities();
    void delayOfZeroRunsOneTurnOfTheEventLoop();
    void delayRunsTimersWhileItWaits();
    void delayEndsWhenTheProgramStartsToClose();
    void closingEndsEveryLoopUnderWayAndRefusesNewOnes();
    void eventsStillComeDuringTheGraceOfClosing();
    void cleanup();
};

void TestTextUtil::cutBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bold content") << "a<b>订单</b>c"
                                  << "<b>"
                                  << "</b>"
                                  << "订单";
    QTest::newRow("same marker twice") << "a<b>x</b>"
                                       << "<b>"
                                       << "<b>"
                                       << "";
    QTest::newRow("empty start marker") << "head:tail:end"
                                        << ""
                                        << ":"
                                        << "head";
    QTest::newRow("empty end marker") << "head:tail:end"
                                      << ":"
                                      << ""
                                      << "tail:end";
    QTest::newRow("start marker missing") << "abc"
                                          << "x"
                                          << "c"
                                          << "";
    QTest::newRow("end marker missing after start") << "c...a"
                                                    << "a"
                                                    << "c"
                                                    << "";
    QTest::newRow("end marker directly after start") << "<i></i>"
                                                     << "<i>"
                                                     << "</i>"
                                                     << "";
    QTest::newRow("first occurrences win") << "[1][2]"
                                           << "["
                                           << "]"
                                           << "1";
    QTest::newRow("case sensitive") << "<LI>x</LI>"
                                    << "<li>"
                                    << "</li>"
                                    << "";
}

void TestTextUtil::cutBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    QCOMPARE(CutBetween(text, start, end), expected);
}

void TestTextUtil::trimText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("CR LF and tabs") << "\r\n\t收货地址\t\r\n"
                                    << "收货地址";
    QTest::newRow("control characters") << QStringLiteral("\x01\x1f x \x02") << "x";
    QTest::newRow("full-width blank stays") << "　张三 "
                                            << "　张三";
    QTest::newRow("inner blanks stay") << " a b "
                                       << "a b";
    QTest::newRow("only blanks") << " \t "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextUtil::trimText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimText(text), expected);
}

void TestTextUtil::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<int>("maxSplits");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("full-width commas")
        << "a，，b，" << u"，"_s << 9999 << QStringList{u"a"_s, u""_s, u"b"_s, u""_s};
    QTest::newRow("no delimiter") << "abc" << u","_s << 9999 << QStringList{u"abc"_s};
    QTest::newRow("empty text") << "" << u","_s << 9999 << QStringList{u""_s};
    QTest::newRow("at most two splits")
        << "1,2,3,4" << u","_s << 2 << QStringList{u"1"_s, u"2"_s, u"3,4"_s};
    QTest::newRow("long delimiter") << "x<BR>y" << u"<BR>"_s << 9999 << QStringList{u"x"_s, u"y"_s};
}

void TestTextUtil::splitText()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(int, maxSplits);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitText(text, delimiter, maxSplits), expected);
}

void TestTextUtil::isDecimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("0.00") << "0.00" << true;
    QTest::newRow("10.00") << "10.00" << true;
    QTest::newRow("100.00") << "100.00" << true;
    QTest::newRow("12") << "12" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading point") << ".5" << false;
    QTest::newRow("trailing point") << "5." << false;
    QTest::newRow("two points") << "1.2.3" << false;
    QTest::newRow("thousands comma") << "1,000.00" << false;
    QTest::newRow("em dash") << "—" << false;
    QTest::newRow("minus sign") << "-1" << false;
    QTest::newRow("full-width digit") << "１" << false;
}

void TestTextUtil::isDecimalText()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(IsDecimalText(text), expected);
}

void TestTextUtil::decodeHtmlEntities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"浙江省 杭州市"_s << u"浙江省 杭州市"_s;
    QTest::newRow("markup shown as text") << u"&lt;b&gt;加急&lt;/b&gt;"_s << u"<b>加急</b>"_s;
    QTest::newRow("company with an ampersand") << u"A&amp;B快递"_s << u"A&B快递"_s;
    QTest::newRow("quotes") << u"&quot;小店&quot; O&apos;Neil"_s << u"\"小店\" O'Neil"_s;
    QTest::newRow("no-break space") << u"1号&nbsp;楼"_s << u"1号\u00a0楼"_s;
    QTest::newRow("numeric") << u"&#39;&#x4E2D;&#X56FD;"_s << u"'中国"_s;
    QTest::newRow("decoded once") << u"&amp;lt;"_s << u"&lt;"_s;
    QTest::newRow("unknown name stays") << u"R&D; &copy2"_s << u"R&D; &copy2"_s;
    QTest::newRow("bare ampersand stays") << u"A & B"_s << u"A & B"_s;
    QTest::newRow("no semicolon") << u"&amp"_s << u"&amp"_s;
    QTest::newRow("invalid code points stay")
        << u"&#0;&#xD800;&#x110000;&#;"_s << u"&#0;&#xD800;&#x110000;&#;"_s;
    QTest::newRow("beyond the basic plane") << u"&#x1F600;"_s << u"\U0001F600"_s;
}

void TestTextUtil::decodeHtmlEntities()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(DecodeHtmlEntities(text), expected);
}

void TestTextUtil::delayOfZeroRunsOneTurnOfTheEventLoop()
{
    bool posted = false;
    QMetaObject::invokeMethod(
        this, [&posted] { posted = true; }, Qt::QueuedConnection);
    DelayWithMessages(0);
    QVERIFY(posted);
}

void TestTextUtil::delayRunsTimersWhileItWaits()
{
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    DelayWithMessages(120);
    QVERIFY(clock.elapsed() >= 115);
    QVERIFY2(ticks >= 3, "the event loop did not run during the delay");
}

void TestTextUtil::delayEndsWhenTheProgramStartsToClose()
{
    QTimer::singleShot(50, this, [] { ProgramClosing::begin(); });
    QElapsedTimer clock;
    clock.start();
    DelayWithMessages(60000);
    QVERIFY2(clock.elapsed() < 30000, "the pause outlived the closing");
    QVERIFY(ProgramClosing::isClosing());

    // Once closing, a pause does not wait at all.
    clock.restart();
    DelayWithMessages(60000);
    QVERIFY(clock.elapsed() < 30000);
}

void TestTextUtil::closingEndsEveryLoopUnderWayAndRefusesNewOnes()
{
    // Two waits, one inside the other, as a wait for a page inside a pause.
    bool innerReturned = false;
    bool innerAnswer = true;
    QEventLoop outer;
    QTimer::singleShot(0, this, [&] {
        QEventLoop inner;
        QTimer::singleShot(20, this, [] { ProgramClosing::begin(); });
        innerAnswer = ProgramClosing::runLoop(inner);
        innerReturned = true;
    });
    const bool outerAnswer = ProgramClosing::runLoop(outer);
    QVERIFY(innerReturned);
    QVERIFY(!innerAnswer);
    QVERIFY(!outerAnswer);

    QEventLoop later;
    QTimer::singleShot(0, &later, [] { QFAIL("a loop ran after the closing"); });
    QVERIFY(!ProgramClosing::runLoop(later));
}

void TestTextUtil::eventsStillComeDuringTheGraceOfClosing()
{
    QVERIFY(!ProgramClosing::pumpDuringGrace()); // not closing: nothing to do
    ProgramClosing::begin();
    bool answered = false;
    QTimer::singleShot(30, this, [&answered] { answered = true; });
    while (!answered && ProgramClosing::pumpDuringGrace()) {
    }
    QVERIFY(answered);

    // An answer that never comes is given up when the grace ends.
    QElapsedTimer clock;
    clock.start();
    while (ProgramClosing::pumpDuringGrace()) {
    }
    QVERIFY(clock.elapsed() < 30000);
    QVERIFY(!ProgramClosing::pumpDuringGrace());
}

void TestTextUtil::cleanup()
{
    ProgramClosing::resetForTesting();
}

QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"
