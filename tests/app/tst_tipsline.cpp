#include "app/appcontext.h"
#include "app/marqueelabel.h"
#include "app/tipsline.h"
#include "marketsimulator.h"
#include "support/privatemodes.h"
#include "textutil/gbk.h"

#include <QFile>
#include <QHelpEvent>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The tips line against the simulated tips service, with a real tips file in a program folder.
class TestTipsLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void tipsFromService_data();
    void tipsFromService();
    void tipsInGbkOrUtf8ShowTheRightText_data();
    void tipsInGbkOrUtf8ShowTheRightText();
    void tipsKeptFromFileWhenServiceFails_data();
    void tipsKeptFromFileWhenServiceFails();
    void nothingWithoutServiceOrFile();
    void badAddressIsLogged_data();
    void badAddressIsLogged();
    void errorLogLine();
    void marqueeScrollsInNavyWithoutTooltip();

private:
    [[nodiscard]] QString serviceBase()
    {
        return m_simulator.origin() + m_simulator.tipsService().basePath();
    }
    // Runs showTips to its end and returns the marquee's text and kept detail text.
    [[nodiscard]] std::pair<QString, QString> showTips(const QString &serviceBase);
    void writeTipsFile(const QByteArray &content);
    [[nodiscard]] QByteArray tipsFile() const;

    MarketSimulator m_simulator;
    std::unique_ptr<QTemporaryDir> m_dir;
    AppContext m_context;
};

void TestTipsLine::initTestCase()
{
    QVERIFY(m_simulator.listen(0) != 0);
}

void TestTipsLine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_context = AppContext::forProgramFolder(m_dir->path());
    m_simulator.tipsService().setState(TipsService::State::Up);
    m_simulator.tipsService().setContentType("text/plain");
}

std::pair<QString, QString> TestTipsLine::showTips(const QString &serviceBase)
{
    MarqueeLabel marquee;
    TipsLine tips(m_context, serviceBase);
    QSignalSpy shown(&tips, &TipsLine::tipsShown);
    tips.showTips(&marquee);
    if (!shown.wait(30000))
        qFatal("the tips were not shown");
    return {marquee.text(), marquee.hintText()};
}

void TestTipsLine::writeTipsFile(const QByteArray &content)
{
    QFile file(m_context.tipsFilePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray TestTipsLine::tipsFile() const
{
    QFile file(m_context.tipsFilePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestTipsLine::tipsFromService_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("marqueeText");
    QTest::addColumn<QString>("detailText");

    QTest::newRow("second line holds two words joined by the marker")
        << u"新版本发布\r\n甲<BR>乙"_s << u"新版本发布"_s << u"甲\r\n乙"_s;
    QTest::newRow("one line only") << u"只有一行"_s << u"只有一行"_s << QString();
    QTest::newRow("marker in lower case is not replaced")
        << u"提示\r\n甲<br>乙"_s << u"提示"_s << u"甲<br>乙"_s;
    QTest::newRow("detail lines joined with nothing in between")
        << u"提示\r\n第一段\r\n第二段<BR>第三段"_s << u"提示"_s << u"第一段第二段\r\n第三段"_s;
    QTest::newRow("lines ended by line feeds")
        << u"提示\n甲<BR>乙\n"_s << u"提示"_s << u"甲\r\n乙"_s;
}

void TestTipsLine::tipsFromService()
{
    QFETCH(QString, page);
    QFETCH(QString, marqueeText);
    QFETCH(QString, detailText);
    writeTipsFile("旧提示\r\n");
    m_simulator.tipsService().setBody(page.toUtf8());

    const auto [shownText, keptDetail] = showTips(serviceBase());
    QCOMPARE(shownText, marqueeText);
    QCOMPARE(keptDetail, detailText);
    QCOMPARE(tipsFile(), page.toUtf8() + "\r\n");
    QVERIFY(!QFile::exists(m_dir->filePath(u"Error.log"_s)));
#ifndef Q_OS_WIN
    QCOMPARE(ModeOf(m_context.tipsFilePath), privateFileMode);
#endif
}

void TestTipsLine::tipsInGbkOrUtf8ShowTheRightText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    const QString page = u"新版本发布,喆镕\r\n甲<BR>乙"_s; // the last two are in GBK, not in GB2312
    QTest::newRow("GBK, named") << ToGbk(page) << QByteArray("text/plain; charset=GBK");
    QTest::newRow("GBK, named GB2312 in quotes")
        << ToGbk(page) << QByteArray("text/plain;charset=\"gb2312\"");
    QTest::newRow("GBK, no charset") << ToGbk(page) << QByteArray("text/plain");
    QTest::newRow("UTF-8, named") << page.toUtf8() << QByteArray("text/plain; charset=UTF-8");
    QTest::newRow("UTF-8, no charset") << page.toUtf8() << QByteArray("text/plain");
    // A label that does not read the bytes cleanly is a mistake of the service: the bytes decide.
    QTest::newRow("GBK, labelled UTF-8") << ToGbk(page) << QByteArray("text/plain; charset=UTF-8");
    QTest::newRow("UTF-8, labelled GBK") << page.toUtf8() << QByteArray("text/plain; charset=GBK");
    QTest::newRow("UTF-8, labelled GB2312")
        << page.toUtf8() << QByteArray("text/html; charset=gb2312");
}

void TestTipsLine::tipsInGbkOrUtf8ShowTheRightText()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    m_simulator.tipsService().setBody(body);
    m_simulator.tipsService().setContentType(contentType);

    const auto [shownText, keptDetail] = showTips(serviceBase());
    QCOMPARE(shownText, u"新版本发布,喆镕"_s);
    QCOMPARE(keptDetail, u"甲\r\n乙"_s);
    // Kept as UTF-8, so the next start shows it the same without the service.
    QCOMPARE(tipsFile(), u"新版本发布,喆镕\r\n甲<BR>乙\r\n"_s.toUtf8());
    m_simulator.tipsService().setState(TipsService::State::Down);
    QCOMPARE(showTips(serviceBase()).first, u"新版本发布,喆镕"_s);
}

void TestTipsLine::tipsKeptFromFileWhenServiceFails_data()
{
    QTest::addColumn<TipsService::State>("state");
    QTest::newRow("service answers with an error") << TipsService::State::Down;
    QTest::newRow("service never answers") << TipsService::State::Stalled;
}

void TestTipsLine::tipsKeptFromFileWhenServiceFails()
{
    QFETCH(TipsService::State, state);
    // A file an earlier version wrote as fetched, in GBK.
    const QByteArray earlier = ToGbk(u"上次的提示\r\n旧<BR>内容\r\n"_s);
    writeTipsFile(earlier);
    m_simulator.tipsService().setState(state);

    const auto [shownText, keptDetail] = showTips(serviceBase());
    QCOMPARE(shownText, u"上次的提示"_s);
    QCOMPARE(keptDetail, u"旧\r\n内容"_s);
    QCOMPARE(tipsFile(), earlier);
    QVERIFY(!QFile::exists(m_dir->filePath(u"Error.log"_s)));
}

void TestTipsLine::nothingWithoutServiceOrFile()
{
    m_simulator.tipsService().setState(TipsService::State::Down);
    const auto [shownText, keptDetail] = showTips(serviceBase());
    QVERIFY(shownText.isEmpty());
    QVERIFY(keptDetail.isEmpty());
    QVERIFY(!QFile::exists(m_context.tipsFilePath));
    QVERIFY(!QFile::exists(m_dir->filePath(u"Error.log"_s)));
}

void TestTipsLine::badAddressIsLogged_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 002") << 002;
}

void TestTipsLine::badAddressIsLogged()
{
    QFETCH(int, mask);
    const CreationMask creationMask(mask);
    for (int fetch = 0; fetch < 2; ++fetch) {
        const auto [shownText, keptDetail] = showTips(u"not an address"_s);
        QVERIFY(shownText.isEmpty());
    }
    QFile log(m_dir->filePath(u"Error.log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLocal8Bit(log.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (const QString &line : lines) {
        QVERIFY2(line.contains(u" 异常错误:"_s), qPrintable(line));
        QVERIFY2(line.startsWith(today + u' '), qPrintable(line));
    }
#ifndef Q_OS_WIN
    QCOMPARE(ModeOf(log.fileName()), privateFileMode);
#endif
}

void TestTipsLine::errorLogLine()
{
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QLocale locale = QLocale::system();
    QCOMPARE(TipsLine::errorLogLine(when, u"连接失败"_s),
             locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
                 locale.toString(when.time(), QLocale::LongFormat) + u" 异常错误:连接失败"_s);
}

void TestTipsLine::marqueeScrollsInNavyWithoutTooltip()
{
    MarqueeLabel marquee;
    marquee.resize(300, 20);
    marquee.show();
    marquee.setText(u"滚动的提示"_s);
    marquee.setHintText(u"不显示的说明"_s);
    QCOMPARE(marquee.palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(marquee.scrollPosition(), 300);
    QTRY_VERIFY(marquee.scrollPosition() < 300);

    QHelpEvent tooltip(QEvent::ToolTip, QPoint(5, 5), marquee.mapToGlobal(QPoint(5, 5)));
    QVERIFY(QCoreApplication::sendEvent(&marquee, &tooltip));
    QVERIFY(marquee.toolTip().isEmpty());
}

QTEST_MAIN(TestTipsLine)
#include "tst_tipsline.moc"
