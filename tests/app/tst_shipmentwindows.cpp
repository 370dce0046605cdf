#include "app/shipmentwindows.h"
#include "base/filedialog.h"
#include "base/messagebox.h"
#include "exchange/csvformat.h"
#include "shipping/batchshipping.h"
#include "shipping/shipmentjournal.h"
#include "store/buildsettings.h"
#include "store/store.h"
#include "support/privatemodes.h"
#include "support/programfolder.h"
#include "support/teststore.h"
#include "textutil/keymaterial.h"
#include "views/refunddesk.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The shipment journal's window and the batch preview: what they list, the search and the export.
class TestShipmentWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void journalListsNewestFirstAndSearches();
    void previewListsThePlanAndExports();
    void refundWindowAdvisesAndSearches();
    void exportsArePrivate_data();
    void exportsArePrivate();

private:
    [[nodiscard]] static QStringList rows(const QStandardItemModel &model, QList<int> columns);

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<Store> m_store;
};

void TestShipmentWindows::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_store = m_folder->openStore();
    MessageBox::setAnswerer([](const MessageRequest &) { return MessageBox::Ok; });
}

void TestShipmentWindows::cleanup()
{
    MessageBox::setAnswerer({});
    m_store.reset();
    m_folder.reset();
}

QStringList TestShipmentWindows::rows(const QStandardItemModel &model, QList<int> columns)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (const int column : columns)
            cells << model.item(row, column)->text();
        result << cells.join(u'|');
    }
    return result;
}

void TestShipmentWindows::journalListsNewestFirstAndSearches()
{
    ShipmentJournal journal(*m_store);
    JournalEntry entry;
    entry.orderNumber = u"4001"_s;
    entry.sellerNick = u"seller01"_s;
    entry.kind = u"own"_s;
    entry.company = u"顺丰速运"_s;
    entry.waybill = u"SF1"_s;
    journal.recordFailure(entry, u"发货页面没有打开"_s);
    entry.orderNumber = u"4002"_s;
    entry.waybill = u"SF2"_s;
    entry.id = journal.beginPosting(entry).id;

    ShipmentJournalWindow window(journal);
    // Order, kind, waybill, state, reason.
    QCOMPARE(rows(window.model(), {1, 3, 6, 7, 8}),
             (QStringList{u"4002|自己联系物流|SF2|结果未知|"_s,
                          u"4001|自己联系物流|SF1|未发货|发货页面没有打开"_s}));

    window.findChild<QLineEdit *>(u"_JournalKeyword"_s)->setText(u"SF1"_s);
    window.findChild<QPushButton *>(u"_JournalSearch"_s)->click();
    QCOMPARE(rows(window.model(), {1}), QStringList{u"4001"_s});
    window.findChild<QLineEdit *>(u"_JournalKeyword"_s)->setText(u"%"_s);
    window.findChild<QPushButton *>(u"_JournalSearch"_s)->click();
    QCOMPARE(window.model().rowCount(), 0); // the keyword is plain text, not a pattern
}

// Every sold order with a refund in the account's dates, its purchase by the association chosen.
void TestShipmentWindows::refundWindowAdvisesAndSearches()
{
    const QDate day(2024, 3, 5);
    const auto sold = [&](const QString &number, const QString &refund) {
        InsertOrder(*m_store, Side::Sold,
                    {{u"seller_nick"_s, u"shop01"_s},
                     {u"bizOrderId"_s, number},
                     {u"refund_state"_s, refund}},
                    day);
    };
    sold(u"S1"_s, u"退款中"_s);
    sold(u"S2"_s, u"退款成功"_s);
    sold(u"S3"_s, u"退款关闭"_s);
    InsertOrder(*m_store, Side::Sold, {{u"seller_nick"_s, u"shop01"_s}, {u"bizOrderId"_s, u"S4"_s}},
                day);
    InsertOrder(*m_store, Side::Bought,
                {{u"nick"_s, u"buyer01"_s},
                 {u"bizOrderId"_s, u"B1"_s},
                 {u"bizOrderId_fk"_s, u"S1"_s},
                 {u"trade_status"_s, 2}},
                day);
    InsertOrder(*m_store, Side::Bought,
                {{u"nick"_s, u"buyer01"_s},
                 {u"bizOrderId"_s, u"B2"_s},
                 {u"bizOrderId_fk"_s, u"S2"_s},
                 {u"trade_status"_s, 1},
                 {u"logistics_company"_s, u"顺丰速运"_s},
                 {u"logistics_id"_s, u"SF2"_s}},
                day);
    PaneFilter filter;
    filter.startDate = day;
    filter.endDate = day;
    RefundDesk desk(*m_store);
    RefundWindow window(desk, u"shop01"_s, filter, ByOrderNumbers);
    // Order, refund, purchase, its status, waybill, advice.
    QCOMPARE(rows(window.model(), {0, 4, 5, 6, 8, 9}),
             (QStringList{u"S1|退款中|B1|买家已付款||取消采购单"_s,
                          u"S2|退款成功|B2|卖家已发货|SF2|联系供货商拦截包裹"_s,
                          u"S3|退款关闭||||无需处理"_s}));

    window.findChild<QLineEdit *>(u"_RefundKeyword"_s)->setText(u"SF2"_s);
    window.findChild<QPushButton *>(u"_RefundSearch"_s)->click();
    QCOMPARE(rows(window.model(), {0}), QStringList{u"S2"_s});

    // Without an association nothing was bought as far as the list knows.
    RefundWindow unmatched(desk, u"shop01"_s, filter, NoAssociation);
    QCOMPARE(rows(unmatched.model(), {0, 9}),
             (QStringList{u"S1|无需处理"_s, u"S2|无需处理"_s, u"S3|无需处理"_s}));
}

void TestShipmentWindows::previewListsThePlanAndExports()
{
    PlannedShipment first;
    first.orderNumber = u"4001"_s;
    first.receiver = u"张三"_s;
    first.kind = u"自己联系物流"_s;
    first.shippingMethod = u"快递"_s;
    first.company = u"顺丰速运"_s;
    first.waybill = u"SF1"_s;
    PlannedShipment second = first;
    second.flag = PlannedShipment::Flag::SecondRowOfOrder;
    second.note = u"同一订单的第二行, 不发货"_s;
    second.waybill = u"SF9"_s;

    ShipmentPreviewDialog preview({first, second});
    // The receiver, so that each parcel can be checked against whom it goes to.
    QCOMPARE(rows(preview.model(), {0, 1, 2, 4, 5, 6}),
             (QStringList{u"4001|张三|自己联系物流|顺丰速运|SF1|"_s,
                          u"4001|张三|自己联系物流|顺丰速运|SF9|同一订单的第二行, 不发货"_s}));

    const QString file = m_folder->filePath(u"preview.csv"_s);
    FileDialog::setNextFileName(file);
    preview.findChild<QPushButton *>(u"_ExportPreview"_s)->click();
    QCOMPARE(
        ReadCsvText(file).split(u"\r\n"_s, Qt::SkipEmptyParts),
        (QStringList{u"订单号,收货人,发货类型,发货方式,物流公司,运单号码,标记"_s,
                     u"4001,张三,自己联系物流,快递,顺丰速运,SF1,"_s,
                     u"4001,张三,自己联系物流,快递,顺丰速运,SF9,\"同一订单的第二行, 不发货\""_s}));
}

void TestShipmentWindows::exportsArePrivate_data()
{
    QTest::addColumn<bool>("journal"); // the journal's export, else the preview's
    QTest::addColumn<int>("mask");
    QTest::newRow("journal, umask 022") << true << 022;
    QTest::newRow("journal, umask 002") << true << 002;
    QTest::newRow("preview, umask 022") << false << 022;
    QTest::newRow("preview, umask 002") << false << 002;
}

// Both lists name orders and waybills; the journal's search reaches every shipment ever made.
void TestShipmentWindows::exportsArePrivate()
{
#ifdef Q_OS_WIN
    QSKIP("the user's profile keeps files private on Windows");
#endif
    QFETCH(bool, journal);
    QFETCH(int, mask);
    const CreationMask creationMask(mask);
    ShipmentJournal shipments(*m_store);
    ShipmentJournalWindow journalWindow(shipments);
    ShipmentPreviewDialog preview({PlannedShipment{}});

    const QString file = m_folder->filePath(u"export.csv"_s);
    FileDialog::setNextFileName(file);
    if (journal)
        journalWindow.findChild<QPushButton *>(u"_ExportJournal"_s)->click();
    else
        preview.findChild<QPushButton *>(u"_ExportPreview"_s)->click();
    QCOMPARE(ModeOf(file), privateFileMode);
}

QTEST_MAIN(TestShipmentWindows)
#include "tst_shipmentwindows.moc"
