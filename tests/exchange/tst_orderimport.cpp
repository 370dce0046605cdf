#include "buildsettings.h"
#include "debugtrace.h"
#include "filedialog.h"
#include "gbk.h"
#include "logincontext.h"
#include "messagebox.h"
#include "orderimport.h"
#include "progresspanel.h"
#include "store.h"
#include "storequery.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// The order import against a real database file: what each mode deletes and stores, the progress
// texts, the messages and the refreshes.
class TestOrderImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void replaceImportsOverTheAccountsRowsOnly_data();
    void replaceImportsOverTheAccountsRowsOnly();
    void appendKeepsTheAccountsRows();
    void progressCountsBlankLinesInTheTotal();
    void fileWithoutDataDeletesNothing_data();
    void fileWithoutDataDeletesNothing();
    void wrongFieldCountStopsAtThatLine_data();
    void wrongFieldCountStopsAtThatLine();
    void quotesAndCommasInAnAddressArriveUnchanged();
    void utf8FileIsReadAsUtf8_data();
    void utf8FileIsReadAsUtf8();
    void fileInNoKnownEncodingDeletesNothing();
    void cancelledDialogOrQuestionDoesNothing();
    void statementHasTheAgreedForm();

private:
    struct StoredOrder
    {
        QString owner;
        QString bizOrderId;
        QString bizOrderIdFk;
        QString logisticsType;
        QString company;
        QString waybill;
        QString addr;
        QString receiver;
        QString mobile;
        QString phone;
        int doctype = 0;
        int tradeStatus = 0;
        bool hasDealtime = false;
    };

    QString writeFile(const QByteArray &bytes) const;
    QString writeGbkFile(const QString &text) const { return writeFile(ToGbk(text)); }
    void addOrder(const QString &table, const QString &ownerColumn, const QString &owner,
                  const QString &bizOrderId);
    [[nodiscard]] QList<StoredOrder> orders(const QString &table, const QString &ownerColumn) const;
    [[nodiscard]] QStringList orderIds(const QString &table, const QString &ownerColumn,
                                       const QString &owner) const;
    void runImport(int pane, int mode, const QString &path);
    [[nodiscard]] QString lastMessage() const
    {
        return m_messages.isEmpty() ? QString() : m_messages.constLast().text;
    }

    std::optional<KeyMaterial> m_keys;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Store> m_store;
    LoginContext m_login;
    std::unique_ptr<ProgressPanel> m_panel;
    std::unique_ptr<DebugTrace> m_trace;
    QList<MessageRequest> m_messages;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    QList<int> m_refreshed;
    QStringList m_captions;
    QList<int> m_placements;
};

namespace {
const QString header =
    u"订单号(买),订单号(卖),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s;
const QString source = u"TB_Order_Source"_s;
const QString object = u"TB_Order_Object"_s;
} // namespace

void TestOrderImport::initTestCase()
{
    m_keys.emplace(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
}

void TestOrderImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = Store::open(m_dir->path() + u'/', *m_keys);
    m_login.currentBuyAccount = u"buyer01"_s;
    m_login.currentSellAccount = u"shop01:packer"_s;
    m_panel = std::make_unique<ProgressPanel>();
    m_trace = std::make_unique<DebugTrace>();
    m_messages.clear();
    m_answer = QMessageBox::Yes;
    m_refreshed.clear();
    m_captions.clear();
    m_placements.clear();
    MessageBox::setAnswerer([this](const MessageRequest &request) {
        m_messages.append(request);
        return request.buttons.testFlag(QMessageBox::Yes) ? m_answer : QMessageBox::Ok;
    });
    connect(m_panel.get(), &ProgressPanel::captionChanged, this,
            [this](const QString &caption) { m_captions.append(caption); });
    connect(m_panel.get(), &ProgressPanel::placementRequested, this,
            [this](int side) { m_placements.append(side); });
}

void TestOrderImport::cleanup()
{
    MessageBox::setAnswerer({});
    FileDialog::setAnswerer({});
    m_store.reset();
    m_dir.reset();
}

QString TestOrderImport::writeFile(const QByteArray &bytes) const
{
    static int fileNumber = 0;
    const QString path = m_dir->filePath(u"import%1.csv"_s.arg(++fileNumber));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    return path;
}

void TestOrderImport::addOrder(const QString &table, const QString &ownerColumn,
                               const QString &owner, const QString &bizOrderId)
{
    StoreQuery query(*m_store);
    query.AddSqlLine(u"Insert Into "_s + table + u"(doctype,dealtime,trade_status,bizOrderId,"_s +
                     ownerColumn + u")"_s);
    query.AddSqlLine(u"Select 1,'2020-03-01 10:00:00',5,'"_s + bizOrderId + u"','"_s + owner +
                     u"'"_s);
    query.ExecuteStatement();
}

QList<TestOrderImport::StoredOrder> TestOrderImport::orders(const QString &table,
                                                            const QString &ownerColumn) const
{
    StoreQuery query(*m_store);
    query.AddSqlLine(u"select * from "_s + table + u" order by uniqid"_s);
    query.OpenQuery();
    QList<StoredOrder> result;
    for (; !query.AtEnd(); query.NextRow()) {
        result.append({query.FieldText(ownerColumn), query.FieldText(u"bizOrderId"_s),
                       query.FieldText(u"bizOrderId_fk"_s), query.FieldText(u"logistics_type"_s),
                       query.FieldText(u"logistics_company"_s), query.FieldText(u"logistics_id"_s),
                       query.FieldText(u"addr"_s), query.FieldText(u"receiver_name"_s),
                       query.FieldText(u"receiver_mobile"_s), query.FieldText(u"receiver_phone"_s),
                       static_cast<int>(query.FieldInteger(u"doctype"_s)),
                       static_cast<int>(query.FieldInteger(u"trade_status"_s)),
                       !query.FieldIsNull(u"dealtime"_s)});
    }
    return result;
}

QStringList TestOrderImport::orderIds(const QString &table, const QString &ownerColumn,
                                      const QString &owner) const
{
    QStringList ids;
    for (const StoredOrder &order : orders(table, ownerColumn)) {
        if (order.owner == owner)
            ids.append(order.bizOrderId);
    }
    return ids;
}

void TestOrderImport::runImport(int pane, int mode, const QString &path)
{
    FileDialog::setNextFileName(path);
    OrderImport import(*m_store, m_login, *m_panel, *m_trace, [this](int side) {
        QVERIFY(!m_panel->isVisible()); // a refresh refuses a visible panel
        m_refreshed.append(side);
    });
    import.ImportData(pane, mode);
    QVERIFY(!m_panel->isVisible());
}

void TestOrderImport::replaceImportsOverTheAccountsRowsOnly_data()
{
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("ownerColumn");
    QTest::addColumn<QString>("otherTable");
    QTest::addColumn<QString>("otherOwnerColumn");
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("tradeStatus");
    QTest::addColumn<QList<int>>("refreshed");

    QTest::newRow("bought pane") << 0 << source << u"nick"_s << object << u"seller_nick"_s
                                 << u"buyer01"_s << 1 << QList<int>{0, 1};
    // A sub-account's rows belong to the member name before the ":", as downloaded rows do.
    QTest::newRow("sold pane, sub-account") << 1 << object << u"seller_nick"_s << source
                                            << u"nick"_s << u"shop01"_s << 2 << QList<int>{1};
}

void TestOrderImport::replaceImportsOverTheAccountsRowsOnly()
{
    QFETCH(int, pane);
    QFETCH(QString, table);
    QFETCH(QString, ownerColumn);
    QFETCH(QString, otherTable);
    QFETCH(QString, otherOwnerColumn);
    QFETCH(QString, account);
    QFETCH(int, tradeStatus);
    QFETCH(QList<int>, refreshed);

    addOrder(table, ownerColumn, account, u"downloaded-old"_s);
    addOrder(table, ownerColumn, u"someone-else"_s, u"other-account"_s);
    addOrder(otherTable, otherOwnerColumn, account, u"other-table"_s);

    const QString path = writeGbkFile(
        header + u"\r\n"_s +
        u"3001,4001,快递,韵达快递,YD123,浙江省杭州市西湖区,张三,13800000000,0571-1\r\n"_s +
        u"3002,,,,,上海市 浦东新区,李四,,\r\n"_s);
    runImport(pane, OrderImport::Replace, path);

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 2 项,请确认"_s);
    QCOMPARE(m_messages.constLast().icon, QMessageBox::Information);
    QCOMPARE(m_messages.constFirst().text, u"请确认是否要从文件导入数据?"_s);
    QCOMPARE(m_messages.constFirst().caption, u"提示"_s);
    QCOMPARE(m_refreshed, refreshed);
    QCOMPARE(m_placements, QList<int>{pane});

    QCOMPARE(orderIds(table, ownerColumn, account), (QStringList{u"3001"_s, u"3002"_s}));
    QCOMPARE(orderIds(table, ownerColumn, u"someone-else"_s), QStringList{u"other-account"_s});
    QCOMPARE(orderIds(otherTable, otherOwnerColumn, account), QStringList{u"other-table"_s});

    const StoredOrder first = orders(table, ownerColumn).at(1);
    QCOMPARE(first.bizOrderIdFk, u"4001"_s);
    QCOMPARE(first.logisticsType, u"快递"_s);
    QCOMPARE(first.company, u"韵达快递"_s);
    QCOMPARE(first.waybill, u"YD123"_s);
    QCOMPARE(first.addr, u"浙江省杭州市西湖区"_s);
    QCOMPARE(first.receiver, u"张三"_s);
    QCOMPARE(first.mobile, u"13800000000"_s);
    QCOMPARE(first.phone, u"0571-1"_s);
    QCOMPARE(first.doctype, 2);
    QCOMPARE(first.tradeStatus, tradeStatus);
    QVERIFY(first.hasDealtime);
    QCOMPARE(orders(table, ownerColumn).at(2).addr, u"上海市 浦东新区"_s);
}

void TestOrderImport::appendKeepsTheAccountsRows()
{
    addOrder(source, u"nick"_s, u"buyer01"_s, u"downloaded-old"_s);
    runImport(OrderImport::BoughtPane, OrderImport::Append,
              writeGbkFile(header + u"\r\n3001,,,,,addr,,,\r\n"_s));

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 1 项,请确认"_s);
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s),
             (QStringList{u"downloaded-old"_s, u"3001"_s}));
}

void TestOrderImport::progressCountsBlankLinesInTheTotal()
{
    runImport(OrderImport::SoldPane, OrderImport::Append,
              writeGbkFile(header + u"\r\n1,,,,,,,,\r\n\r\n   \r\n2,,,,,,,,\r\n"_s));

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 2 项,请确认"_s);
    QCOMPARE(m_captions, (QStringList{u"正在从文件导入数据..."_s, u"正在从文件导入数据...(2/5)"_s,
                                      u"正在从文件导入数据...(5/5)"_s}));
}

void TestOrderImport::fileWithoutDataDeletesNothing_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("header only") << header + u"\r\n"_s;
    QTest::newRow("header without line break") << header;
    QTest::newRow("empty file") << QString();
    QTest::newRow("header and blank lines") << header + u"\r\n\r\n \r\n"_s;
}

void TestOrderImport::fileWithoutDataDeletesNothing()
{
    QFETCH(QString, text);
    addOrder(source, u"nick"_s, u"buyer01"_s, u"downloaded-old"_s);

    runImport(OrderImport::BoughtPane, OrderImport::Replace, writeGbkFile(text));

    QCOMPARE(lastMessage(), u"导入的文件没有数据，请检查后再导入."_s);
    QCOMPARE(m_messages.constLast().icon, QMessageBox::Warning);
    QCOMPARE(m_messages.constLast().caption, u"提示"_s);
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s), QStringList{u"downloaded-old"_s});
    QVERIFY(m_refreshed.isEmpty());
}

void TestOrderImport::wrongFieldCountStopsAtThatLine_data()
{
    QTest::addColumn<QString>("badLine");

    QTest::newRow("ten fields") << u"3003,,,,,,,,,extra"_s;
    QTest::newRow("eight fields") << u"3003,,,,,,,"_s;
    QTest::newRow("comma in an unquoted address") << u"3003,,,,,上海市,浦东新区,,,"_s;
}

void TestOrderImport::wrongFieldCountStopsAtThatLine()
{
    QFETCH(QString, badLine);
    addOrder(source, u"nick"_s, u"buyer01"_s, u"downloaded-old"_s);

    runImport(OrderImport::BoughtPane, OrderImport::Replace,
              writeGbkFile(header + u"\r\n3001,,,,,,,,\r\n3002,,,,,,,,\r\n"_s + badLine +
                           u"\r\n3004,,,,,,,,\r\n"_s));

    QVERIFY2(lastMessage().startsWith(
                 u"导入失败请检查csv文件内容是否正确.\r\n其中 2 项已被导入.ERROR:第 4 行"_s),
             qPrintable(lastMessage()));
    QCOMPARE(m_messages.constLast().icon, QMessageBox::Warning);
    // The deletion and the rows before the failing line stay; the lines after it are not read.
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s), (QStringList{u"3001"_s, u"3002"_s}));
    QCOMPARE(m_refreshed, (QList<int>{0, 1}));
    QVERIFY(m_trace->lines().constLast().startsWith(u"ERR:Insert Into TB_Order_Source(\r\n"_s));
    QVERIFY(m_trace->lines().constLast().contains(u"'3003'"_s));
}

void TestOrderImport::quotesAndCommasInAnAddressArriveUnchanged()
{
    runImport(OrderImport::SoldPane, OrderImport::Append,
              writeGbkFile(header + u"\r\n1,,,,,O'Hara Road,O'Neil,,\r\n"_s +
                           u"2,,,,,\"上海市,浦东新区 \"\"阳光\"\"小区\",王五,,\r\n"_s));

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 2 项,请确认"_s);
    const QList<StoredOrder> stored = orders(object, u"seller_nick"_s);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).addr, u"O'Hara Road"_s);
    QCOMPARE(stored.at(0).receiver, u"O'Neil"_s);
    QCOMPARE(stored.at(1).addr, u"上海市,浦东新区 \"阳光\"小区"_s);
    QCOMPARE(stored.at(1).receiver, u"王五"_s);
}

void TestOrderImport::utf8FileIsReadAsUtf8_data()
{
    QTest::addColumn<QByteArray>("byteOrderMark");

    QTest::newRow("without byte order mark") << QByteArray();
    QTest::newRow("with byte order mark") << QByteArray("\xef\xbb\xbf");
}

void TestOrderImport::utf8FileIsReadAsUtf8()
{
    QFETCH(QByteArray, byteOrderMark);
    runImport(OrderImport::BoughtPane, OrderImport::Append,
              writeFile(byteOrderMark + (header + u"\n3001,,,,,杭州市,张三,,\n"_s).toUtf8()));

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 1 项,请确认"_s);
    const QList<StoredOrder> stored = orders(source, u"nick"_s);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).bizOrderId, u"3001"_s);
    QCOMPARE(stored.at(0).addr, u"杭州市"_s);
    QCOMPARE(stored.at(0).receiver, u"张三"_s);
}

void TestOrderImport::fileInNoKnownEncodingDeletesNothing()
{
    addOrder(source, u"nick"_s, u"buyer01"_s, u"downloaded-old"_s);
    runImport(OrderImport::BoughtPane, OrderImport::Replace,
              writeFile(ToGbk(header) + "\r\n3001,,,,,\x81\x20\xff,,,\r\n"));

    QVERIFY2(lastMessage().startsWith(
                 u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:"_s),
             qPrintable(lastMessage()));
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s), QStringList{u"downloaded-old"_s});
}

void TestOrderImport::cancelledDialogOrQuestionDoesNothing()
{
    addOrder(source, u"nick"_s, u"buyer01"_s, u"downloaded-old"_s);
    const QString path = writeGbkFile(header + u"\r\n3001,,,,,,,,\r\n"_s);

    runImport(OrderImport::BoughtPane, OrderImport::Replace, QString());
    QVERIFY(m_messages.isEmpty());

    m_answer = QMessageBox::No;
    runImport(OrderImport::BoughtPane, OrderImport::Replace, path);
    QCOMPARE(m_messages.size(), 1);

    QVERIFY(m_placements.isEmpty());
    QVERIFY(m_refreshed.isEmpty());
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s), QStringList{u"downloaded-old"_s});
}

void TestOrderImport::statementHasTheAgreedForm()
{
    StoreQuery query(*m_store);
    OrderImport::PrepareInsert(
        query, OrderImport::SoldPane, u"O'shop"_s,
        {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"O'Hara"_s, u"7"_s, u"8"_s, u"9"_s}, 2);
    QCOMPARE(query.SqlText(),
             u"Insert Into TB_Order_Object(\r\n"
             "dealtime,doctype,seller_nick,trade_status,bizOrderId,bizOrderId_fk\r\n"
             ",logistics_type,logistics_company,logistics_id,addr\r\n"
             ",receiver_name,receiver_mobile,receiver_phone)\r\n"
             "Select getdate(),2,'O''shop',2,'1','2','3','4','5','O''Hara','7','8','9'"_s);
}

QTEST_MAIN(TestOrderImport)
#include "tst_orderimport.moc"
