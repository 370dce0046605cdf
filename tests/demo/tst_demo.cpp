#include "consignarea.h"
#include "demodata.h"
#include "marketsimulator.h"
#include "support/programfolder.h"
#include "support/scriptrun.h"
#include "trackarea.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QSize screen(1366, 768);
// The check pane's width beside the sold list when the window opens (MainWindow's layout).
constexpr int checkPaneWidth = 400;

// The receiver's name and mobile number: the first two pieces of an address.
QString receiverKey(const SimOrder &order)
{
    return order.address.section(u'，', 0, 1);
}

// The pieces of an address: name, mobile, telephone, street, postcode.
constexpr int telephone = 2;
constexpr int street = 3;

QString addressPiece(const SimOrder &order, int piece)
{
    return order.address.section(u'，', piece, piece);
}

bool isBuyAccount(const MarketData &data, const QString &nick)
{
    const SimAccount *account = data.account(nick);
    return account && account->kind == SimAccount::Kind::Buy;
}

// The bought order placed for a sold order: a buy account's order to the same receiver.
const SimOrder *boughtOrderFor(const MarketData &data, const SimOrder &sold)
{
    for (const SimOrder &order : data.orders) {
        if (isBuyAccount(data, order.buyerNick) && receiverKey(order) == receiverKey(sold))
            return &order;
    }
    return nullptr;
}

enum class DemoCase {
    SameAddress,
    StreetRewritten,
    TelephoneRewritten,
    NoBoughtOrder,
    SupplierNotShipped,
    OwnBlockCourier,
    OtherCourier,
    VirtualGoods,
    RefundAfterThePurchaseShipped,
    RefundBeforeThePurchaseShipped,
    PurchaseRefunded,
};

bool hasCourier(const QList<ConsignArea::Courier> &couriers, const QString &name)
{
    return std::any_of(couriers.begin(), couriers.end(),
                       [&](const ConsignArea::Courier &courier) { return courier.name == name; });
}

bool showsCase(const MarketData &data, const SimOrder &sold, DemoCase demoCase)
{
    const SimOrder *bought = boughtOrderFor(data, sold);
    const bool readyToShip = sold.status == 2 && bought && bought->status == 1;
    switch (demoCase) {
    case DemoCase::SameAddress:
        return readyToShip && bought->address == sold.address;
    case DemoCase::StreetRewritten:
        return readyToShip && addressPiece(*bought, street) != addressPiece(sold, street) &&
               addressPiece(*bought, telephone) == addressPiece(sold, telephone);
    case DemoCase::TelephoneRewritten:
        return readyToShip && addressPiece(*bought, telephone) != addressPiece(sold, telephone);
    case DemoCase::NoBoughtOrder:
        return sold.status == 2 && !bought;
    case DemoCase::SupplierNotShipped:
        return sold.status == 2 && bought && bought->status == 2;
    case DemoCase::OwnBlockCourier:
        return readyToShip && hasCourier(ConsignArea::ownBlockCouriers(), bought->logisticsCompany);
    case DemoCase::OtherCourier:
        return readyToShip && hasCourier(ConsignArea::otherCouriers(), bought->logisticsCompany);
    case DemoCase::VirtualGoods:
        return readyToShip && bought->logisticsType == u"虚拟物品"_s;
    case DemoCase::RefundAfterThePurchaseShipped:
        return readyToShip && sold.refundHoldsShipment();
    case DemoCase::RefundBeforeThePurchaseShipped:
        return sold.status == 2 && bought && bought->status == 2 && sold.refundHoldsShipment();
    case DemoCase::PurchaseRefunded:
        return readyToShip && bought->refundHoldsShipment();
    }
    return false;
}

// What the routine ships: every paid order of the sell account whose purchase the supplier has
// shipped, matched by receiver and mobile, with the courier's code on the consign page.
QList<SimShipment> expectedShipments(const MarketData &data)
{
    QList<SimShipment> shipments;
    for (const SimOrder &sold : data.orders) {
        const SimOrder *bought = boughtOrderFor(data, sold);
        if (sold.sellerNick != u"seller01"_s || sold.status != 2 || !bought || bought->status != 1)
            continue;
        // A refund on either side holds the order back.
        if (sold.refundHoldsShipment() || bought->refundHoldsShipment())
            continue;
        SimShipment shipment{sold.bizOrderId, QString(), QString()};
        if (!bought->virtualGoods) {
            for (const auto *couriers :
                 {&ConsignArea::ownBlockCouriers(), &ConsignArea::otherCouriers()}) {
                for (const ConsignArea::Courier &courier : *couriers) {
                    if (courier.name == bought->logisticsCompany)
                        shipment.company = courier.code;
                }
            }
            shipment.waybill = bought->logisticsId;
        }
        shipments.append(shipment);
    }
    return shipments;
}

QList<SimShipment> byOrderNumber(QList<SimShipment> shipments)
{
    std::sort(shipments.begin(), shipments.end(), [](const SimShipment &a, const SimShipment &b) {
        return a.orderNumber < b.orderNumber;
    });
    return shipments;
}

} // namespace

Q_DECLARE_METATYPE(DemoCase)

// The demo's marketplace data and the demo installation's routine, run in the built program.
class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void demoAccounts();
    void demoOrdersFallInTheLastWeek();
    void demoDataShowsEveryCase_data();
    void demoDataShowsEveryCase();
    void demoTracksTellEveryStory();

    void routineRunsInTheDemoInstallation();

private:
    const QDateTime m_now = QDateTime::currentDateTime();
    MarketSimulator m_simulator;
};

void TestDemo::initTestCase()
{
    m_simulator.marketplace().setInitialData(DemoMarketData(m_now));
    const QHash<QString, SimTrack> tracks = DemoTracks(m_simulator.marketplace().data(), m_now);
    for (auto track = tracks.cbegin(); track != tracks.cend(); ++track)
        m_simulator.marketplace().tracks().setTrack(track.key(), track.value());
    QVERIFY(m_simulator.listen() != 0);
}

// Every state a parcel's track can show, so that 物流跟踪 shows what it is for; every scan before
// now and after its purchase shipped.
void TestDemo::demoTracksTellEveryStory()
{
    const MarketData &data = m_simulator.marketplace().data();
    const QHash<QString, SimTrack> tracks = DemoTracks(data, m_now);
    QSet<QString> lastScans;
    int unscanned = 0;
    for (auto track = tracks.cbegin(); track != tracks.cend(); ++track) {
        const SimOrder *order = data.order(track.key());
        QVERIFY(order);
        if (track->scans.isEmpty()) {
            ++unscanned;
            continue;
        }
        for (const SimTrack::Scan &scan : track->scans) {
            const QDateTime time =
                QDateTime::fromString(scan.time, QLatin1String(MarketData::dateTimeFormat));
            QVERIFY2(time.isValid() && time <= m_now, qPrintable(scan.time));
        }
        lastScans.insert(track->scans.constLast().place.left(6));
    }
    QVERIFY(unscanned > 0);
    QVERIFY2(lastScans.size() >= 4,
             qPrintable(QStringList(lastScans.cbegin(), lastScans.cend()).join(u' ')));
}

void TestDemo::demoAccounts()
{
    const MarketData &data = m_simulator.marketplace().data();
    QStringList buy, sell;
    for (const SimAccount &account : data.accounts) {
        QVERIFY(!account.verificationCode);
        (account.kind == SimAccount::Kind::Buy ? buy : sell).append(account.name);
    }
    QCOMPARE(buy, QStringList({u"buyer01"_s, u"buyer02"_s}));
    QCOMPARE(sell, QStringList({u"seller01"_s}));
    QCOMPARE(data.account(u"seller01"_s)->password, QString::fromLatin1(demoSellPassword));
}

void TestDemo::demoOrdersFallInTheLastWeek()
{
    const MarketData &data = m_simulator.marketplace().data();
    QVERIFY(data.orders.size() >= 24);
    for (const SimOrder &order : data.orders) {
        QVERIFY2(order.dealTime >= m_now.addDays(-7) && order.dealTime <= m_now,
                 qPrintable(order.bizOrderId));
        QCOMPARE(data.order(order.bizOrderId), &order); // numbers are unique
    }
}

void TestDemo::demoDataShowsEveryCase_data()
{
    QTest::addColumn<DemoCase>("demoCase");
    QTest::newRow("paired by the very same address") << DemoCase::SameAddress;
    QTest::newRow("street rewritten by the supplier") << DemoCase::StreetRewritten;
    QTest::newRow("telephone rewritten by the supplier") << DemoCase::TelephoneRewritten;
    QTest::newRow("sold order without a bought order") << DemoCase::NoBoughtOrder;
    QTest::newRow("supplier has not shipped yet") << DemoCase::SupplierNotShipped;
    QTest::newRow("courier with its own block") << DemoCase::OwnBlockCourier;
    QTest::newRow("courier from the other list") << DemoCase::OtherCourier;
    QTest::newRow("virtual goods") << DemoCase::VirtualGoods;
    QTest::newRow("refund after the purchase shipped") << DemoCase::RefundAfterThePurchaseShipped;
    QTest::newRow("refund before the purchase shipped") << DemoCase::RefundBeforeThePurchaseShipped;
    QTest::newRow("purchase refunded by the supplier") << DemoCase::PurchaseRefunded;
}

void TestDemo::demoDataShowsEveryCase()
{
    QFETCH(DemoCase, demoCase);
    const MarketData &data = m_simulator.marketplace().data();
    const bool shown = std::any_of(data.orders.begin(), data.orders.end(), [&](const SimOrder &o) {
        return o.sellerNick == u"seller01"_s && showsCase(data, o, demoCase);
    });
    QVERIFY(shown);
}

void TestDemo::routineRunsInTheDemoInstallation()
{
    // Own-block couriers, couriers of the other list, virtual goods, and the purchases whose
    // address the supplier wrote differently.
    const QList<SimShipment> expected =
        byOrderNumber(expectedShipments(m_simulator.marketplace().data()));
    QCOMPARE(expected.size(), 9);

    TestProgramFolder folder(m_simulator.origin());
    QVERIFY(folder.isValid());
    QVERIFY(folder.copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    // As the demo installation has it: the demo's waybills fit their couriers.
    QVERIFY(folder.copyIn(QStringLiteral(DORRIK_SHIPPED_COURIERS), u"couriers.json"_s));

    QFile accounts(QStringLiteral(DEMO_ACCOUNTS_SCRIPT));
    QVERIFY(accounts.open(QIODevice::ReadOnly));
    QString steps = QString::fromUtf8(accounts.readAll());
    steps.replace(u"\nquit\n"_s, u"\n"_s);
    QFile routine(QStringLiteral(DEMO_ROUTINE_SCRIPT));
    QVERIFY(routine.open(QIODevice::ReadOnly));
    steps += QString::fromUtf8(routine.readAll())
                 .replace(u"WEEK_AGO"_s, m_now.date().addDays(-7).toString(Qt::ISODate))
                 .replace(u"TODAY"_s, m_now.date().toString(Qt::ISODate))
                 .replace(u"SHOTS"_s, folder.path())
                 .replace(u"COLUMNS"_s, folder.path());

    // On the commonest laptop's screen.
    ProgramLaunch launch{folder.filePath(u"dorrik"_s), folder.path()};
    launch.screen = screen;
    const ProgramRun run = RunScriptInProgram(launch, steps, 540000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));

    QCOMPARE(byOrderNumber(m_simulator.marketplace().consign().shipments()), expected);
    for (const char *shot :
         {"demo-1-bought-orders.png", "demo-2-matched-by-address.png",
          "demo-3-matched-by-receiver.png", "demo-4-shipped.png", "demo-5-smart-match.png",
          "demo-6-profit.png", "demo-7-preview.png", "demo-8-journal.png", "demo-9-refunds.png",
          "demo-10-parcel-watch.png"}) {
        const QImage picture(folder.filePath(QString::fromLatin1(shot)));
        QVERIFY2(!picture.isNull(), shot);
        // Every window fits the screen.
        QVERIFY2(picture.width() <= screen.width() && picture.height() <= screen.height(), shot);
    }

    // What the seller checks before shipping is whole, and the main window shows it without
    // scrolling sideways, beside the check pane.
    const auto columns = [&folder](const char *name) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QList<std::pair<QString, QPair<int, int>>> found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QString &line :
             QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            found.append({fields.value(0), {fields.value(1).toInt(), fields.value(2).toInt()}});
        }
        return found;
    };
    const int listWidth = screen.width() - checkPaneWidth - 40; // frames and the scroll bar
    for (const char *list : {"sold-smart.txt", "sold.txt"}) {
        const auto shown = columns(list);
        QVERIFY2(!shown.isEmpty(), list);
        int left = 0;
        QStringList seen;
        for (const auto &[caption, widthAndCut] : shown) {
            left += widthAndCut.first;
            seen.append(caption);
            if (caption == u"物流公司"_s || caption == u"运单号码"_s || caption == u"匹配度"_s) {
                QVERIFY2(widthAndCut.second == 0, qPrintable(caption));
                QVERIFY2(left <= listWidth, qPrintable(caption + u' ' + QString::number(left)));
            }
        }
        QVERIFY(seen.contains(u"运单号码"_s) && seen.contains(u"采购单号"_s));
        QCOMPARE(seen.contains(u"匹配度"_s), QByteArray(list) == "sold-smart.txt");
    }
    for (const char *list :
         {"bought.txt", "preview.txt", "journal.txt", "refunds.txt", "watch.txt"}) {
        const auto shown = columns(list);
        QVERIFY2(!shown.isEmpty(), list);
        for (const auto &[caption, widthAndCut] : shown) {
            if (caption != u"收货地址"_s)
                QVERIFY2(widthAndCut.second == 0,
                         qPrintable(QString::fromLatin1(list) + u' ' + caption));
        }
    }
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
