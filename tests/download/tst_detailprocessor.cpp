#include "base/debugtrace.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "base/side.h"
#include "download/detailparser.h"
#include "download/detailprocessor.h"
#include "store/buildsettings.h"
#include "store/ordertable.h"
#include "store/sqltext.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "support/teststore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
QString pageFile(const QString &name)
{
    QFile file(QStringLiteral(DOWNLOAD_PAGES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing page fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

QString tableOf(Side mode)
{
    return mode == Side::Bought ? u"TB_Order_Source"_s : u"TB_Order_Object"_s;
}
} // namespace

class TestDetailProcessor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storesEachLayout_data();
    void storesEachLayout();
    void missingStatusIsStoredAsClosed();
    void quotesAreStoredIntact();
    void failingValue_data();
    void failingValue();
    void pageWithoutOrderNumberStoresNothing();
    void browserErrorPage();
    void tracesSummaryOnlyWhileTheMemoShows();

private:
    // The page as the download run takes it: read, then stored as the run stores the rows it
    // read, or reported and traced as the run does.
    [[nodiscard]] DetailPageProcessor::Reading process(const QString &page, Side mode);
    // Every stored row of the side as its column texts in the tables' order, the money with two
    // decimals, dates as "yyyy-mm-dd hh:nn:ss" and nulls as "null".
    [[nodiscard]] QList<QStringList> rows(Side mode);

    RecordedPrompts m_prompts;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Store> m_store;
    std::optional<StoreQuery> m_query;
    std::unique_ptr<ProgressPanel> m_panel;
    std::unique_ptr<DebugTrace> m_trace;
    QList<MessageRequest> m_boxes;
};

void TestDetailProcessor::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_store = OpenFreshStore(*m_folder);
    m_query.emplace(*m_store);
    m_panel = std::make_unique<ProgressPanel>();
    m_panel->show();
    m_trace = std::make_unique<DebugTrace>();
    m_boxes.clear();
    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_boxes.append(request);
        return MessageBox::Ok;
    });
}

void TestDetailProcessor::cleanup()
{
    m_prompts.setAnswerer({});
    m_query.reset();
    m_store.reset();
    m_folder.reset();
}

DetailPageProcessor::Reading TestDetailProcessor::process(const QString &page, Side mode)
{
    DetailPageProcessor processor(*m_query, *m_panel, *m_trace, m_prompts,
                                  MallLayoutMarker(u"tmall.com"_s));
    DetailPageProcessor::Reading reading = processor.ReadOrderPage(page, mode);
    switch (reading.outcome) {
    case DetailOutcome::Read:
        InsertOrderRow(*m_query, mode, reading.row);
        break;
    case DetailOutcome::BrowserErrorPage:
        processor.reportBrowserErrorPage(page);
        break;
    case DetailOutcome::Failed:
        processor.traceFailure(reading.problem);
        break;
    case DetailOutcome::NotAnOrderPage:
        break;
    }
    return reading;
}

QList<QStringList> TestDetailProcessor::rows(Side mode)
{
    StoreQuery query(*m_store);
    query.AddSqlLine(u"select * from "_s + tableOf(mode) + u" order by uniqid"_s);
    query.OpenQuery();
    QList<QStringList> result;
    for (; !query.AtEnd(); query.NextRow()) {
        QStringList row;
        for (const QString &column :
             {u"doctype"_s, u"nick"_s, u"trade_status"_s, u"bizOrderId"_s, u"bizOrderId_fk"_s,
              u"dealtime"_s, u"real_price"_s, u"post_fee"_s, u"consign_time"_s, u"logistics_type"_s,
              u"logistics_company"_s, u"logistics_id"_s, u"addr"_s, u"seller_nick"_s,
              u"receiver_name"_s, u"receiver_mobile"_s, u"receiver_phone"_s}) {
            if (query.FieldIsNull(column))
                row.append(u"null"_s);
            else if (column == u"real_price"_s || column == u"post_fee"_s)
                row.append(query.FieldMoney(column).toText());
            else if (column.endsWith(u"time"_s))
                row.append(DateTimeText(query.FieldDateTime(column)));
            else
                row.append(query.FieldText(column));
        }
        result.append(row);
    }
    return result;
}

void TestDetailProcessor::storesEachLayout_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Side>("mode");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("marketplace bought, shipped")
        << u"marketplace_bought.txt"_s << Side::Bought
        << QStringList{
               u"0"_s,
               u"买家小王"_s,
               u"1"_s,
               u"180000000001"_s,
               u"null"_s,
               u"2013-05-01 10:00:00"_s,
               u"110.00"_s,
               u"10.00"_s,
               u"2013-05-02 09:30:00"_s,
               u"快递"_s,
               u"圆通速递"_s,
               u"V123456789"_s,
               u"张三，13800138000，0571-88886666，浙江省 杭州市 西湖区 文三路 100号，310000"_s,
               u"好货小铺"_s,
               u"张三"_s,
               u"13800138000"_s,
               u"0571-88886666"_s};
    QTest::newRow("marketplace sold, paid, dashes cleared")
        << u"marketplace_sold.txt"_s << Side::Sold
        << QStringList{u"0"_s,
                       u"O'Brien"_s,
                       u"2"_s,
                       u"190000000001"_s,
                       u"null"_s,
                       u"2013-05-04 12:30:00"_s,
                       u"88.00"_s,
                       u"8.00"_s,
                       u"null"_s,
                       u"快递"_s,
                       QString(),
                       QString(),
                       u"王五，13700137000，上海市 浦东新区 世纪大道 1号\"南楼\"，200120"_s,
                       u"好货小铺"_s,
                       u"王五"_s,
                       u"13700137000"_s,
                       QString()};
    QTest::newRow("mall bought, completed")
        << u"mall_bought.txt"_s << Side::Bought
        << QStringList{
               u"1"_s,
               u"买家小王"_s,
               u"5"_s,
               u"200000000001"_s,
               u"null"_s,
               u"2013-05-05 20:00:00"_s,
               u"299.00"_s,
               u"0.00"_s,
               u"2013-05-06 09:00:00"_s,
               u"中通快递"_s,
               u"中通快递"_s,
               u"ZT0001"_s,
               u"赵六，浙江省，杭州市，13600136000，0571-22223333，余杭区，文一西路，969号，311121"_s,
               u"天猫旗舰店"_s,
               u"赵六"_s,
               u"13600136000"_s,
               u"0571-22223333"_s};
    QTest::newRow("mall sold, unshipped")
        << u"mall_sold.txt"_s << Side::Sold
        << QStringList{
               u"1"_s,
               u"tb_buyer88"_s,
               u"2"_s,
               u"200000000002"_s,
               u"null"_s,
               u"2013-05-07 08:15:00"_s,
               u"115.00"_s,
               u"15.00"_s,
               u"null"_s,
               QString(),
               QString(),
               QString(),
               u"钱七，13500135000，021-55556666，上海市，黄浦区，南京东路，1号，2楼，200001"_s,
               u"好货旗舰店"_s,
               u"钱七"_s,
               u"13500135000"_s,
               u"021-55556666"_s};
}

void TestDetailProcessor::storesEachLayout()
{
    QFETCH(QString, file);
    QFETCH(Side, mode);
    QFETCH(QStringList, expected);

    QCOMPARE(process(pageFile(file), mode).outcome, DetailOutcome::Read);
    QCOMPARE(rows(mode), QList<QStringList>{expected});
    QVERIFY(rows(mode == Side::Bought ? Side::Sold : Side::Bought).isEmpty());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_panel->isVisible());
}

namespace {
// A bought marketplace page of the given parts with an order number, a deal time and an amount
// unless the parts bring their own.
QString boughtPage(const QString &parts, const QString &amount = u"20.00"_s,
                   const QString &dealtime = u"2013-06-01 12:00:00"_s)
{
    return u"<BODY>"_s + parts +
           u"<DIV class=tabs-panels><DIV class=misc-info><DL><DT>订单编号：</DT><DD>181</DD>"
           u"<DT>成交时间：</DT><DD>"_s +
           dealtime + u"</DD></DL></DIV><!-- end order-info --></DIV>"_s +
           (amount.isNull()
                ? QString()
                : u"<TBODY class=order><BR>实付款： <STRONG>"_s + amount + u"</STRONG></TBODY>"_s) +
           u"</BODY>"_s;
}
} // namespace

void TestDetailProcessor::missingStatusIsStoredAsClosed()
{
    QCOMPARE(process(boughtPage({}), Side::Bought).outcome, DetailOutcome::Read);
    const QList<QStringList> stored = rows(Side::Bought);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().at(2), u"4"_s);
    QCOMPARE(stored.first().at(7), u"0.00"_s); // no post fee shown
}

void TestDetailProcessor::quotesAreStoredIntact()
{
    const QString page =
        u"<BODY><A class=user-nick href=\"x\">O'Brien</A><DIV class=tabs-panels>"
        u"<DT>收货地址： </DT><DD>O'Hara，13800000001，010-1，O'Hara Road 1号，100000</DD>"
        u"<DIV class=misc-info><DT>订单编号：</DT><DD>182</DD></DIV><!-- end order-info --></DIV>"
        u"<TBODY class=order><BR>实付款： <STRONG>20.00</STRONG></TBODY></BODY>"_s;
    QCOMPARE(process(page, Side::Bought).outcome, DetailOutcome::Read);
    const QStringList stored = rows(Side::Bought).value(0);
    QCOMPARE(stored.at(1), u"O'Brien"_s);
    QCOMPARE(stored.at(12), u"O'Hara，13800000001，010-1，O'Hara Road 1号，100000"_s);
    QCOMPARE(stored.at(14), u"O'Hara"_s);
}

void TestDetailProcessor::failingValue_data()
{
    QTest::addColumn<QString>("page");

    QTest::newRow("missing amount") << boughtPage({}, QString());
    QTest::newRow("amount with a thousands comma") << boughtPage({}, u"1,100.00"_s);
    QTest::newRow("unreadable deal time") << boughtPage({}, u"20.00"_s, u"昨天 12:00"_s);
}

void TestDetailProcessor::failingValue()
{
    QFETCH(QString, page);

    const DetailPageProcessor::Reading reading = process(page, Side::Bought);
    QCOMPARE(reading.outcome, DetailOutcome::Failed);
    QVERIFY(rows(Side::Bought).isEmpty());
    // The run tells the problem (tst_downloadrun); reading the page said nothing.
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!reading.problem.isEmpty());
    // The row is checked before any statement is built: the trace names the problem.
    QCOMPARE(m_trace->lines().last(), u"ERR:"_s + reading.problem);
}

void TestDetailProcessor::pageWithoutOrderNumberStoresNothing()
{
    const QString loginPage = u"<BODY><FORM><INPUT name=TPL_username></FORM></BODY>"_s;
    QCOMPARE(process(loginPage, Side::Sold).outcome, DetailOutcome::NotAnOrderPage);
    QVERIFY(rows(Side::Sold).isEmpty());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_panel->isVisible());
}

void TestDetailProcessor::browserErrorPage()
{
    const QString page = u"<BODY><H1>此程序无法显示网页</H1><P>x</P></BODY>"_s;
    QCOMPARE(process(page, Side::Bought).outcome, DetailOutcome::BrowserErrorPage);
    QVERIFY(rows(Side::Bought).isEmpty());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, u"[2]内置浏览器无法正常访问淘宝网,请检查网络是否正常."_s);
    QCOMPARE(m_boxes.first().icon, MessageBox::Critical);
    QCOMPARE(m_trace->lines().last(), page);
    QVERIFY(!m_panel->isVisible());
}

void TestDetailProcessor::tracesSummaryOnlyWhileTheMemoShows()
{
    const QString page = pageFile(u"marketplace_bought.txt"_s);
    const QString summary = OrderSummaryLine(
        ParseOrderDetail(page, Side::Bought, MallLayoutMarker(u"tmall.com"_s)).order);

    QCOMPARE(process(page, Side::Bought).outcome, DetailOutcome::Read);
    QCOMPARE(m_trace->lines(), QStringList{u"_Debug"_s});

    m_trace->setVisible(true);
    QCOMPARE(process(page, Side::Bought).outcome, DetailOutcome::Read);
    QCOMPARE(m_trace->lines(), (QStringList{u"_Debug"_s, summary}));

    m_trace->setDetailTicked(true);
    QCOMPARE(process(page, Side::Bought).outcome, DetailOutcome::Read);
    QCOMPARE(m_trace->lines(), (QStringList{u"_Debug"_s, summary, summary, page}));
}

QTEST_GUILESS_MAIN(TestDetailProcessor)
#include "tst_detailprocessor.moc"
