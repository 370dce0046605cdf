#include "shipping/shipmentjournal.h"
#include "store/storequery.h"
#include "support/teststore.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// The journal's claims between two programs sharing one store, on a database file and on a
// PostgreSQL server: each program has its own connection and its own name.
class TestShipmentJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void secondClaimOfAnOrderIsRefused_data();
    void secondClaimOfAnOrderIsRefused();
    void openPostIsTheOtherProgramsUntilItIsOld();
    void ownOpenPostIsOwnToSettle();
    void confirmedWaybillsNameTheirOrders();

private:
    [[nodiscard]] static JournalEntry entryOf(const QString &orderNumber);
    // Moves every posting time of the store back by `minutes`.
    void age(int minutes);

    std::optional<TestStore> m_store;
    std::unique_ptr<Store> m_otherStore;
    std::unique_ptr<ShipmentJournal> m_mine;
    std::unique_ptr<ShipmentJournal> m_other;
};

void TestShipmentJournal::initTestCase_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestShipmentJournal::init()
{
    QFETCH_GLOBAL(QString, backend);
    m_store.emplace(backend);
    m_store->store->setOperatorName(u"pc-a"_s);
    m_otherStore = m_store->openAgain();
    m_otherStore->setOperatorName(u"pc-b"_s);
    m_mine = std::make_unique<ShipmentJournal>(*m_store->store);
    m_other = std::make_unique<ShipmentJournal>(*m_otherStore);
}

void TestShipmentJournal::cleanup()
{
    m_mine.reset();
    m_other.reset();
    m_otherStore.reset();
    m_store.reset();
}

JournalEntry TestShipmentJournal::entryOf(const QString &orderNumber)
{
    JournalEntry entry;
    entry.orderNumber = orderNumber;
    entry.sellerNick = u"shop01"_s;
    entry.kind = u"own"_s;
    entry.shippingMethod = u"快递"_s;
    entry.company = u"顺丰速运"_s;
    entry.waybill = u"SF"_s + orderNumber;
    return entry;
}

void TestShipmentJournal::age(int minutes)
{
    QList<JournalEntry> entries = m_mine->entries();
    StoreQuery query(*m_store->store);
    for (const JournalEntry &entry : entries) {
        const QDateTime posted = QDateTime::fromString(entry.postedTime, u"yyyy-MM-dd HH:mm:ss"_s)
                                     .addSecs(-60 * minutes);
        query.ClearSql();
        query.AddSqlLine(u"update TB_Ship_Journal set posted_time=? where uniqid=?"_s);
        query.BindText(1, posted.toString(u"yyyy-MM-dd HH:mm:ss"_s));
        query.BindText(2, QString::number(entry.id));
        query.ExecuteStatement();
    }
}

void TestShipmentJournal::secondClaimOfAnOrderIsRefused_data()
{
    QTest::addColumn<QString>("firstOutcome"); // how the first program's post ended
    QTest::addColumn<int>("refusal");          // what the second program's claim then finds

    QTest::newRow("still posting") << u"posting"_s << int(JournalVerdict::ClaimedElsewhere);
    QTest::newRow("confirmed") << u"confirmed"_s << int(JournalVerdict::Shipped);
    QTest::newRow("failed: the order is free again")
        << u"failed"_s << int(JournalVerdict::NotShipped);
}

void TestShipmentJournal::secondClaimOfAnOrderIsRefused()
{
    QFETCH(QString, firstOutcome);
    QFETCH(int, refusal);

    // Both programs looked at the journal before either claimed: each saw the order free.
    QCOMPARE(m_mine->verdict(u"7001"_s), JournalVerdict::NotShipped);
    QCOMPARE(m_other->verdict(u"7001"_s), JournalVerdict::NotShipped);

    const PostingClaim first = m_mine->beginPosting(entryOf(u"7001"_s));
    QVERIFY(first.id != 0);
    JournalEntry posted = entryOf(u"7001"_s);
    posted.id = first.id;
    if (firstOutcome == u"confirmed"_s)
        m_mine->confirm(posted);
    else if (firstOutcome == u"failed"_s)
        m_mine->markFailed(first.id, u"refused"_s);

    const PostingClaim second = m_other->beginPosting(entryOf(u"7001"_s));
    QCOMPARE(int(second.refusal), refusal);
    if (refusal == int(JournalVerdict::NotShipped)) {
        QVERIFY(second.id != 0);
        return;
    }
    QCOMPARE(second.id, 0);
    QCOMPARE(second.holder.id, first.id);
    QCOMPARE(second.holder.operatorName, u"pc-a"_s);
    // Nothing of the refused claim was written.
    QCOMPARE(m_other->entries().size(), 1);
}

void TestShipmentJournal::openPostIsTheOtherProgramsUntilItIsOld()
{
    const PostingClaim claim = m_mine->beginPosting(entryOf(u"7002"_s));
    QVERIFY(claim.id != 0);
    const JournalEntry open = m_other->unsettledOfOrder(u"7002"_s).value(0);
    QCOMPARE(open.operatorName, u"pc-a"_s);
    QVERIFY(m_other->heldByOther(open));
    QCOMPARE(m_other->verdict(u"7002"_s), JournalVerdict::ClaimedElsewhere);

    // A post left open past the claim time belongs to a program that ended during it: the other
    // program may settle it now, as it would its own.
    age(ShipmentJournal::claimMinutes + 1);
    const JournalEntry old = m_other->unsettledOfOrder(u"7002"_s).value(0);
    QVERIFY(!m_other->heldByOther(old));
    QCOMPARE(m_other->verdict(u"7002"_s), JournalVerdict::Unknown);
    // Still, no second claim is written while the post is open.
    QCOMPARE(m_other->beginPosting(entryOf(u"7002"_s)).id, 0);
}

void TestShipmentJournal::ownOpenPostIsOwnToSettle()
{
    QVERIFY(m_mine->beginPosting(entryOf(u"7003"_s)).id != 0);
    const JournalEntry open = m_mine->unsettledOfOrder(u"7003"_s).value(0);
    QVERIFY(!m_mine->heldByOther(open));
    QCOMPARE(m_mine->verdict(u"7003"_s), JournalVerdict::Unknown);
    // The same program after a restart: its new connection has its name.
    const std::unique_ptr<Store> restarted = m_store->openAgain();
    restarted->setOperatorName(u"pc-a"_s);
    QCOMPARE(ShipmentJournal(*restarted).verdict(u"7003"_s), JournalVerdict::Unknown);
}

// Another program's confirmed shipments count as well: the waybill is used whoever posted it.
void TestShipmentJournal::confirmedWaybillsNameTheirOrders()
{
    const auto settle = [](ShipmentJournal &journal, const QString &order, const QString &waybill,
                           bool confirmed) {
        JournalEntry entry = entryOf(order);
        entry.waybill = waybill;
        entry.id = journal.beginPosting(entry).id;
        if (confirmed)
            journal.confirm(entry);
        else
            journal.markFailed(entry.id, u"refused"_s);
    };
    settle(*m_other, u"7002"_s, u"SF1"_s, true);
    settle(*m_mine, u"7001"_s, u"SF1"_s, true);
    settle(*m_mine, u"7003"_s, u"SF1"_s, false);
    QVERIFY(m_mine->beginPosting(entryOf(u"7004"_s)).id != 0); // no outcome yet
    m_mine->recordShippedElsewhere(entryOf(u"7005"_s), u"shipped by hand"_s);

    QCOMPARE(m_mine->confirmedWaybills({u"SF1"_s, u"SF7004"_s, u"SF7005"_s, u"sf1"_s}),
             (QHash<QString, QStringList>{{u"SF1"_s, {u"7001"_s, u"7002"_s}}}));
    QCOMPARE(m_mine->confirmedWaybills({}), (QHash<QString, QStringList>{}));
}

QTEST_GUILESS_MAIN(TestShipmentJournal)
#include "tst_shipmentjournal.moc"
