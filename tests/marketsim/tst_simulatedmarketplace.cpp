#include "consignarea.h"
#include "loginarea.h"
#include "marketdata.h"
#include "marketsimulator.h"
#include "orderarea.h"
#include "trackarea.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// The simulated marketplace's data and its administration path, over plain HTTP.
class TestSimulatedMarketplace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void generatedDataIsRepeatable();
    void generatedDataCoversTheWorkingDay();
    void dataSurvivesJson();
    void brokenDataIsRefused();
    void adminResetsAndExpires();
    void adminChangesLoginSettingsAndData();
    void slowPagesAreNotAnsweredUntilTheReset();
    void adminDamagesDetailPagesByName();
    void pagesForbidKeepingThemAndAreCountedByPage();
    void refundShowsOnTheListAndTheConsignPage();
    void tracksAnswerTheOrdersPartiesInTheirCharset();
    void trackSettingsListOldestFirstWithAFailedDelivery();
    void lateAnswerReachesOnlyAClientThatWaited_data();
    void lateAnswerReachesOnlyAClientThatWaited();

private:
    QByteArray call(const QByteArray &method, const QString &path, const QByteArray &body = {});
    [[nodiscard]] QJsonDocument callJson(const QByteArray &method, const QString &path,
                                         const QByteArray &body = {});

    MarketSimulator m_simulator;
    QNetworkAccessManager m_network;
};

void TestSimulatedMarketplace::initTestCase()
{
    QVERIFY(m_simulator.listen() != 0);
}

void TestSimulatedMarketplace::init()
{
    m_simulator.marketplace().setInitialData(MarketData::generated());
    m_simulator.marketplace().reset();
}

QByteArray TestSimulatedMarketplace::call(const QByteArray &method, const QString &path,
                                          const QByteArray &body)
{
    QNetworkRequest request(QUrl(m_simulator.origin() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      body.startsWith('{') ? u"application/json"_s
                                           : u"application/x-www-form-urlencoded"_s);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(30000))
        return {};
    reply->deleteLater();
    return reply->readAll();
}

QJsonDocument TestSimulatedMarketplace::callJson(const QByteArray &method, const QString &path,
                                                 const QByteArray &body)
{
    return QJsonDocument::fromJson(call(method, path, body));
}

void TestSimulatedMarketplace::generatedDataIsRepeatable()
{
    QCOMPARE(MarketData::generated(7).toJson(), MarketData::generated(7).toJson());
    QVERIFY(MarketData::generated(7).toJson() != MarketData::generated(8).toJson());
}

void TestSimulatedMarketplace::generatedDataCoversTheWorkingDay()
{
    const MarketData data = MarketData::generated();
    QVERIFY(data.account(u"checkcode01"_s)->verificationCode);
    QCOMPARE(data.account(u"seller01"_s)->kind, SimAccount::Kind::Sell);

    const auto any = [&data](auto predicate) {
        return std::any_of(data.orders.cbegin(), data.orders.cend(), predicate);
    };
    for (int status = 1; status <= 5; ++status) {
        QVERIFY2(any([status](const SimOrder &o) {
                     return o.sellerNick == u"seller01"_s && o.status == status;
                 }),
                 qPrintable(SimStatusText(status)));
        QVERIFY2(any([status](const SimOrder &o) {
                     return o.buyerNick == u"buyer01"_s && o.status == status;
                 }),
                 qPrintable(SimStatusText(status)));
    }
    QVERIFY(any([](const SimOrder &o) { return o.virtualGoods; }));
    QVERIFY(any([](const SimOrder &o) { return o.onArchiveHost; }));
    QVERIFY(any([](const SimOrder &o) { return o.layout == SimOrder::Layout::Mall; }));
    QVERIFY(any([](const SimOrder &o) { return o.logisticsId == u"—"_s; }));
    QVERIFY(any([](const SimOrder &o) { return o.postFee == u"—"_s; }));
    QVERIFY(any([](const SimOrder &o) { return o.buyerNick.contains(u'\''); }));
    QVERIFY(any([](const SimOrder &o) { return o.buyerNick.contains(u'"'); }));
    QVERIFY(any([](const SimOrder &o) { return o.buyerNick == u"buyer02"_s; }));
    for (const qsizetype pieces : {4, 5, 9}) {
        QVERIFY2(
            any([pieces](const SimOrder &o) { return o.address.split(u'，').size() == pieces; }),
            qPrintable(QString::number(pieces)));
    }
    // Every sold order that waits for shipping has its bought order at the same address.
    for (const SimOrder &sold : data.orders) {
        if (sold.sellerNick != u"seller01"_s)
            continue;
        QVERIFY(any([&sold](const SimOrder &o) {
            return o.sellerNick != u"seller01"_s && o.address == sold.address;
        }));
    }
}

void TestSimulatedMarketplace::dataSurvivesJson()
{
    const QJsonObject json = MarketData::generated().toJson();
    const std::optional<MarketData> back = MarketData::fromJson(json);
    QVERIFY(back);
    QCOMPARE(back->toJson(), json);
}

void TestSimulatedMarketplace::brokenDataIsRefused()
{
    QString error;
    const QJsonObject noDate{{u"orders"_s, QJsonArray{QJsonObject{{u"bizOrderId"_s, u"1"_s}}}}};
    QVERIFY(!MarketData::fromJson(noDate, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!MarketData::load(u"/nonexistent/market.json"_s, &error));
}

void TestSimulatedMarketplace::adminResetsAndExpires()
{
    QVERIFY(
        !call("POST", u"/member/login.jhtml"_s, "TPL_username=buyer01&TPL_password=buy-secret-01")
             .isNull());
    QCOMPARE(m_simulator.marketplace().sessionCount(), 1);

    const QJsonArray requests = callJson("GET", u"/__admin/requests"_s).array();
    QCOMPARE(requests.size(), 2); // the login and the member page it redirects to
    QCOMPARE(requests.at(0)[u"method"_s].toString(), u"POST"_s);
    QCOMPARE(requests.at(0)[u"body"_s].toString(),
             u"TPL_username=buyer01&TPL_password=buy-secret-01"_s);
    QCOMPARE(requests.at(1)[u"path"_s].toString(), u"/my_taobao.htm"_s);
    QCOMPARE(requests.at(1)[u"sessionAccount"_s].toString(), u"buyer01"_s);
    QVERIFY(requests.at(1)[u"cookieNames"_s].toArray().contains(u"_sim_session"_s));
    const QJsonArray submissions = callJson("GET", u"/__admin/submissions"_s).array();
    QCOMPARE(submissions.at(0)[u"outcome"_s].toString(), u"success"_s);
    QCOMPARE(callJson("GET", u"/__admin/state"_s)[u"sessions"_s].toInt(), 1);

    QVERIFY(callJson("POST", u"/__admin/expire-sessions"_s)[u"ok"_s].toBool());
    QCOMPARE(m_simulator.marketplace().sessionCount(), 0);

    QVERIFY(callJson("POST", u"/__admin/reset"_s)[u"ok"_s].toBool());
    QVERIFY(m_simulator.marketplace().requests().isEmpty());
    QVERIFY(m_simulator.marketplace().submissions().isEmpty());
}

void TestSimulatedMarketplace::adminChangesLoginSettingsAndData()
{
    QVERIFY(callJson("POST", u"/__admin/login-settings"_s,
                     R"({"pageWithoutFields": true, "failuresBeforeVerification": 1})")[u"ok"_s]
                .toBool());
    QVERIFY(m_simulator.marketplace().login().settings().pageWithoutFields);
    QVERIFY(!call("GET", u"/member/login.jhtml?style=mini"_s).contains("TPL_username"));
    QVERIFY(
        call("GET", u"/member/login.jhtml?style=mini&mode=password"_s).contains("TPL_username"));

    // One wrong password now brings the verification code.
    const QByteArray page =
        call("POST", u"/member/login.jhtml"_s, "TPL_username=buyer01&TPL_password=wrong");
    QVERIFY(QString::fromUtf8(page).contains(u"请输入验证码"_s));
    const QString code = callJson("GET", u"/__admin/state"_s)[u"verificationCode"_s].toString();
    QCOMPARE(code.size(), 4);
    const QByteArray memberPage =
        call("POST", u"/member/login.jhtml"_s,
             "TPL_username=buyer01&TPL_password=buy-secret-01&TPL_checkcode=" + code.toLatin1());
    QVERIFY(QString::fromUtf8(memberPage).contains(u"欢迎回来，buyer01"_s));
    QCOMPARE(m_simulator.marketplace().sessionCount(), 1);

    const QByteArray data =
        QJsonDocument(QJsonObject{{u"accounts"_s, QJsonArray{QJsonObject{{u"name"_s, u"only"_s},
                                                                         {u"password"_s, u"p"_s}}}},
                                  {u"orders"_s, QJsonArray{}}})
            .toJson();
    QVERIFY(callJson("POST", u"/__admin/data"_s, data)[u"ok"_s].toBool());
    QCOMPARE(m_simulator.marketplace().data().accounts.size(), 1);
    QCOMPARE(callJson("GET", u"/__admin/data"_s)[u"accounts"_s][0][u"name"_s].toString(),
             u"only"_s);
    QVERIFY(!callJson("POST", u"/__admin/data"_s, "{]")[u"ok"_s].toBool());

    // A reset keeps the data last given and forgets the login settings.
    m_simulator.marketplace().reset();
    QCOMPARE(m_simulator.marketplace().data().accounts.size(), 1);
    QVERIFY(!m_simulator.marketplace().login().settings().pageWithoutFields);
}

void TestSimulatedMarketplace::adminDamagesDetailPagesByName()
{
    QJsonObject damaged;
    for (auto name = OrderArea::detailDamageNames().cbegin();
         name != OrderArea::detailDamageNames().cend(); ++name)
        damaged.insert(name.key(), name.key());
    damaged.insert(u"unknown"_s, u"no-such-damage"_s);
    const QJsonObject answer =
        callJson(
            "POST", u"/__admin/order-settings"_s,
            QJsonDocument(QJsonObject{{u"damagedDetails"_s, damaged},
                                      {u"damagedListPages"_s, QJsonObject{{u"2"_s, u"empty"_s}}}})
                .toJson())
            .object();
    QVERIFY(answer.value(u"ok"_s).toBool());

    const auto &settings = m_simulator.marketplace().orders().settings().damagedDetails;
    for (auto name = OrderArea::detailDamageNames().cbegin();
         name != OrderArea::detailDamageNames().cend(); ++name)
        QCOMPARE(settings.value(name.key()), name.value());
    QCOMPARE(settings.value(u"unknown"_s), OrderArea::DetailDamage::None);
    QCOMPARE(m_simulator.marketplace().orders().settings().damagedListPages.value(2),
             OrderArea::DetailDamage::Empty);
    m_simulator.marketplace().reset();
    QVERIFY(m_simulator.marketplace().orders().settings().damagedDetails.isEmpty());
}

void TestSimulatedMarketplace::pagesForbidKeepingThemAndAreCountedByPage()
{
    const auto cacheControl = [this](const QString &path) {
        QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(m_simulator.origin() + path)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(30000);
        reply->deleteLater();
        return reply->rawHeader("Cache-Control");
    };
    call("POST", u"/member/login.jhtml"_s, "TPL_username=buyer01&TPL_password=buy-secret-01");
    const QString list = QString::fromLatin1(OrderArea::boughtListPath) + u"?pageNum=1"_s;
    const QString track = QString::fromLatin1(TrackArea::trackPath) + u"?bizOrderId=1"_s;
    QCOMPARE(cacheControl(list), QByteArray());

    QVERIFY(
        callJson("POST", u"/__admin/page-settings"_s, R"({"noStore": true})")[u"ok"_s].toBool());
    for (const QString &path : {list, track, u"/my_taobao.htm"_s})
        QCOMPARE(cacheControl(path), QByteArray("no-store"));
    QCOMPARE(m_simulator.marketplace().requestCounts().value(list), 2);
    const QJsonObject counts = callJson("GET", u"/__admin/request-counts"_s).object();
    QCOMPARE(counts.value(list).toInt(), 2);
    QCOMPARE(counts.value(track).toInt(), 1);
    QCOMPARE(counts.value(u"/member/login.jhtml TPL_username=buyer01&TPL_password=buy-secret-01"_s)
                 .toInt(),
             1);

    m_simulator.marketplace().reset();
    QVERIFY(!m_simulator.marketplace().noStore());
}

// A refund started through the administration path: a link per item on the list, under a key
// other than bizOrderId and with blanks around its text, and the sentence on the consign page.
void TestSimulatedMarketplace::refundShowsOnTheListAndTheConsignPage()
{
    QString number;
    for (const SimOrder &order : m_simulator.marketplace().data().orders) {
        if (order.sellerNick == u"seller01"_s && order.status == 2 && order.refunds.isEmpty())
            number = order.bizOrderId;
    }
    QVERIFY(!number.isEmpty());
    QVERIFY(
        !callJson("POST", u"/__admin/refund"_s, R"({"bizOrderId": "none", "refunds": []})")[u"ok"_s]
             .toBool());
    QVERIFY(
        callJson("POST", u"/__admin/refund"_s,
                 QJsonDocument(QJsonObject{{u"bizOrderId"_s, number},
                                           {u"refunds"_s, QJsonArray{u"退款关闭"_s, u"退款中"_s}}})
                     .toJson())[u"ok"_s]
            .toBool());
    call("POST", u"/__admin/order-settings"_s, R"({"pageSize": 1000})");
    call("POST", u"/member/login.jhtml"_s, "TPL_username=seller01&TPL_password=sell-secret-01");
    const QString list = QString::fromUtf8(
        call("POST", u"/trade/itemlist/list_sold_items.htm"_s, "auctionStatus=PAID&pageNum=1"));
    const QString link =
        u"/refund/detail.htm?refundId=%1&amp;tradeNo="_s + number + u"\"> %2 </a>"_s;
    QVERIFY(list.contains(link.arg(u"1"_s, u"退款关闭"_s)));
    QVERIFY(list.contains(link.arg(u"2"_s, u"退款中"_s)));
    QVERIFY(QString::fromUtf8(call("GET", u"/user/consign.htm?trade_id="_s + number))
                .contains(u"买家已申请退款"_s));

    // Withdrawn: the consign page says nothing of it any more.
    m_simulator.marketplace().data().order(number)->refunds = {u"退款关闭"_s};
    QVERIFY(!QString::fromUtf8(call("GET", u"/user/consign.htm?trade_id="_s + number))
                 .contains(u"买家已申请退款"_s));
}

void TestSimulatedMarketplace::tracksAnswerTheOrdersPartiesInTheirCharset()
{
    const SimOrder &purchase =
        *std::find_if(m_simulator.marketplace().data().orders.cbegin(),
                      m_simulator.marketplace().data().orders.cend(),
                      [](const SimOrder &order) { return order.buyerNick == u"buyer01"_s; });
    const QString id = purchase.bizOrderId;
    const QString trackPath = QString::fromLatin1(TrackArea::trackPath) + u"?bizOrderId="_s + id;
    QVERIFY(call("GET", trackPath).contains("TPL_username")); // no session: the login page

    QJsonObject track{{u"expressName"_s, u"圆通速递"_s},
                      {u"charset"_s, u"GBK"_s},
                      {u"scans"_s, QJsonArray{QJsonObject{{u"time"_s, u"2024-03-06 08:00:00"_s},
                                                          {u"place"_s, u"已揽收"_s}}}}};
    QVERIFY(callJson("POST", u"/__admin/tracks"_s, QJsonDocument(QJsonObject{{id, track}}).toJson())
                .object()
                .value(u"ok"_s)
                .toBool());
    QVERIFY(callJson("POST", u"/__admin/track-scan"_s,
                     QJsonDocument(QJsonObject{{u"bizOrderId"_s, id},
                                               {u"time"_s, u"2024-03-06 12:00:00"_s},
                                               {u"place"_s, u"到达【上海】"_s}})
                         .toJson())
                .object()
                .value(u"ok"_s)
                .toBool());

    call("POST", u"/member/login.jhtml"_s, "TPL_username=buyer01&TPL_password=buy-secret-01");
    QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(m_simulator.origin() + trackPath)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(30000));
    reply->deleteLater();
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             u"application/json;charset=GBK"_s);
    QStringDecoder gbk("GBK");
    const QString text = gbk.decode(reply->readAll());
    const QJsonObject answer = QJsonDocument::fromJson(text.toUtf8()).object();
    QCOMPARE(answer.value(u"isSuccess"_s).toString(), u"true"_s);
    const QJsonArray scans = answer.value(u"address"_s).toArray();
    QCOMPARE(scans.size(), 2);
    QCOMPARE(scans.at(0).toObject().value(u"place"_s).toString(),
             u"到达【上海】"_s); // newest first

    // Another account's order has no track for this session.
    const SimOrder &other = *std::find_if(
        m_simulator.marketplace().data().orders.cbegin(),
        m_simulator.marketplace().data().orders.cend(), [](const SimOrder &order) {
            return order.buyerNick != u"buyer01"_s && order.sellerNick != u"buyer01"_s;
        });
    QCOMPARE(callJson("GET", QString::fromLatin1(TrackArea::trackPath) + u"?bizOrderId="_s +
                                 other.bizOrderId)
                 .object()
                 .value(u"isSuccess"_s)
                 .toString(),
             u"false"_s);
}

void TestSimulatedMarketplace::trackSettingsListOldestFirstWithAFailedDelivery()
{
    const SimOrder &purchase =
        *std::find_if(m_simulator.marketplace().data().orders.cbegin(),
                      m_simulator.marketplace().data().orders.cend(),
                      [](const SimOrder &order) { return order.buyerNick == u"buyer01"_s; });
    const QString trackPath =
        QString::fromLatin1(TrackArea::trackPath) + u"?bizOrderId="_s + purchase.bizOrderId;
    SimTrack track;
    track.scans = {{u"2024-03-06 08:00:00"_s, u"已揽收"_s},
                   {u"2024-03-06 12:00:00"_s, u"派件中"_s}};
    m_simulator.marketplace().tracks().setTrack(purchase.bizOrderId, track);
    QVERIFY(callJson("POST", u"/__admin/track-settings"_s,
                     R"({"oldestFirst": true, "failedDeliveryScan": "派件失败，收件人未签收"})")
                .object()
                .value(u"ok"_s)
                .toBool());
    call("POST", u"/member/login.jhtml"_s, "TPL_username=buyer01&TPL_password=buy-secret-01");

    const QJsonArray scans = callJson("GET", trackPath).object().value(u"address"_s).toArray();
    QStringList listed;
    for (const QJsonValue &scan : scans)
        listed.append(scan[u"time"_s].toString() + u' ' + scan[u"place"_s].toString());
    QCOMPARE(listed, (QStringList{u"2024-03-06 08:00:00 已揽收"_s, u"2024-03-06 12:00:00 派件中"_s,
                                  u"2024-03-06 13:00:00 派件失败，收件人未签收"_s}));

    // A reset brings the marketplace's own order back, without the failure.
    m_simulator.marketplace().reset();
    QVERIFY(!m_simulator.marketplace().tracks().settings().oldestFirst);
    QVERIFY(m_simulator.marketplace().tracks().settings().failedDeliveryScan.isEmpty());
}

void TestSimulatedMarketplace::slowPagesAreNotAnsweredUntilTheReset()
{
    QCOMPARE(callJson("POST", u"/__admin/slow-pages"_s,
                      R"({"pages": ["/member/login.jhtml?style=mini", "/my_taobao.htm"]})")
                 .object()
                 .value(u"ok"_s),
             QJsonValue(true));
    QCOMPARE(m_simulator.marketplace().firstSlowRequestAt(), 0);

    QNetworkReply *slow = m_network.get(
        QNetworkRequest(QUrl(m_simulator.origin() + u"/member/login.jhtml?style=mini"_s)));
    QSignalSpy slowFinished(slow, &QNetworkReply::finished);
    // The same page with another query, and the other areas, still answer.
    QVERIFY(call("GET", u"/member/login.jhtml"_s).contains("TPL_username"));
    QVERIFY(!slowFinished.wait(1000));
    QVERIFY(m_simulator.marketplace().firstSlowRequestAt() > 0);
    QVERIFY(std::any_of(
        m_simulator.marketplace().requests().cbegin(), m_simulator.marketplace().requests().cend(),
        [](const SimRequest &request) { return request.query == u"style=mini"_s; }));

    // The reset closes the held connection and forgets the slow pages: the client's request ends
    // (the client may also ask once more on a new connection, which is answered now).
    m_simulator.marketplace().reset();
    QVERIFY(slowFinished.wait(10000));
    slow->deleteLater();
    QCOMPARE(m_simulator.marketplace().firstSlowRequestAt(), 0);
    QVERIFY(call("GET", u"/member/login.jhtml?style=mini"_s).contains("TPL_username"));
}

void TestSimulatedMarketplace::lateAnswerReachesOnlyAClientThatWaited_data()
{
    QTest::addColumn<bool>("clientWaits");
    QTest::newRow("the client waits for the answer") << true;
    // A program killed while its post waits: the connection is gone when the answer is due.
    QTest::newRow("the client went away") << false;
}

void TestSimulatedMarketplace::lateAnswerReachesOnlyAClientThatWaited()
{
    QFETCH(bool, clientWaits);
    m_simulator.marketplace().consign().settings().postDelayMs = 300;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, QUrl(m_simulator.origin()).port());
    QVERIFY(client.waitForConnected(5000));
    client.write("POST /user/consign.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1");
    // The post is recorded when it arrives, before its answer.
    QTRY_COMPARE(m_simulator.marketplace().requests().size(), 1);
    QCOMPARE(client.bytesAvailable(), 0);
    if (clientWaits) {
        QTRY_VERIFY(client.bytesAvailable() > 0);
        QVERIFY(client.readAll().startsWith("HTTP/1.1 "));
    } else {
        client.abort();
        QTest::qWait(1000);
    }
    QVERIFY(call("GET", u"/member/login.jhtml"_s).contains("TPL_username"));
}

QTEST_GUILESS_MAIN(TestSimulatedMarketplace)
#include "tst_simulatedmarketplace.moc"
