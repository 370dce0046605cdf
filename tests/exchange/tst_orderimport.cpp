#include "base/busyregistry.h"
#include "base/debugtrace.h"
#include "base/filedialog.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "exchange/orderimport.h"
#include "store/buildsettings.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "support/teststore.h"
#include "textutil/gbk.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// The order import against a real database file: what each mode deletes and stores, the progress
// texts, the messages and the refreshes.
class TestOrderImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replaceImportsOverTheAccountsRowsOnly_data();
    void replaceImportsOverTheAccountsRowsOnly();
    void appendKeepsTheAccountsRows();
    void progressCountsLinesWhileCheckingAndWriting();
    void badFileGivesItsMessageAndChangesNothing_data();
    void badFileGivesItsMessageAndChangesNothing();
    void failingInsertRollsBackTheDeleteAndEveryRow();
    void cancelLeavesTheStoreUnchanged_data();
    void cancelLeavesTheStoreUnchanged();
    void importIsWorkUnderWayAndRunsAlone();
    void quotesCommasAndApostrophesArriveAsMeant();
    void importedRowsCarryTheirMatchKeys();
    void encodingsAreRecognised_data();
    void encodingsAreRecognised();
    void cancelledDialogOrQuestionDoesNothing();
    void refundColumnComesWithItsCaption_data();
    void refundColumnComesWithItsCaption();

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
    // Every row of both order tables, every column, for comparing the store before and after.
    [[nodiscard]] QStringList everyStoredRow() const;
    // The old rows of buyer01 and another account that a replace import of buyer01 replaces.
    void addOldOrders();
    // A file of the header and `count` data lines numbered from 3001.
    [[nodiscard]] QString dataLines(int count) const;
    RunOutcome runImport(Side pane, OrderImport::Mode mode, const QString &path);
    [[nodiscard]] QString lastMessage() const
    {
        return m_messages.isEmpty() ? QString() : m_messages.constLast().text;
    }

    RecordedPrompts m_prompts;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Store> m_store;
    LoginContext m_login;
    std::unique_ptr<ProgressPanel> m_panel;
    std::unique_ptr<DebugTrace> m_trace;
    QList<MessageRequest> m_messages;
    MessageBox::Button m_answer = MessageBox::Yes;
    QList<Side> m_refreshed;
    QStringList m_captions;
    QList<Side> m_placements;
    // Called with each caption the panel shows.
    std::function<void(const QString &)> m_onCaption;
};

namespace {
const QString header =
    u"订单号(买),订单号(卖),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s;
const QString source = u"TB_Order_Source"_s;
const QString object = u"TB_Order_Object"_s;

// The text in UTF-16 of the given byte order, without a byte order mark.
QByteArray utf16(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}
} // namespace

void TestOrderImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = OpenFreshStore(*m_dir);
    m_login.currentBuyAccount = u"buyer01"_s;
    m_login.currentSellAccount = u"shop01:packer"_s;
    m_panel = std::make_unique<ProgressPanel>();
    m_trace = std::make_unique<DebugTrace>();
    m_messages.clear();
    m_answer = MessageBox::Yes;
    m_refreshed.clear();
    m_captions.clear();
    m_placements.clear();
    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_messages.append(request);
        return request.buttons.testFlag(MessageBox::Yes) ? m_answer : MessageBox::Ok;
    });
    m_onCaption = {};
    connect(m_panel.get(), &ProgressPanel::captionChanged, this, [this](const QString &caption) {
        m_captions.append(caption);
        if (m_onCaption)
            m_onCaption(caption);
    });
    connect(m_panel.get(), &ProgressPanel::placementRequested, this,
            [this](Side side) { m_placements.append(side); });
}

void TestOrderImport::cleanup()
{
    m_prompts.setAnswerer({});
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

QStringList TestOrderImport::everyStoredRow() const
{
    QStringList rows;
    for (const QString &table : {source, object}) {
        StoreQuery query(*m_store);
        query.AddSqlLine(u"select * from "_s + table + u" order by uniqid"_s);
        query.OpenQuery();
        for (; !query.AtEnd(); query.NextRow()) {
            QStringList values{table};
            for (int column = 0; column < query.FieldCount(); ++column) {
                const FieldValue field = query.FieldAt(column);
                values.append(field.isNull() ? u"<null>"_s : field.text());
            }
            rows.append(values.join(u'|'));
        }
    }
    return rows;
}

void TestOrderImport::addOldOrders()
{
    for (const QString &number : {u"old-1"_s, u"old-2"_s, u"old-3"_s})
        addOrder(source, u"nick"_s, u"buyer01"_s, number);
    addOrder(source, u"nick"_s, u"someone-else"_s, u"other-account"_s);
    addOrder(object, u"seller_nick"_s, u"shop01"_s, u"sold-1"_s);
}

QString TestOrderImport::dataLines(int count) const
{
    QString text = header + u"\r\n"_s;
    for (int number = 3001; number < 3001 + count; ++number)
        text += QString::number(number) + u",,快递,韵达快递,YD,杭州市,张三,138,\r\n"_s;
    return text;
}

RunOutcome TestOrderImport::runImport(Side pane, OrderImport::Mode mode, const QString &path)
{
    FileDialog::setNextFileName(path);
    OrderImport import(*m_store, m_login, *m_panel, *m_trace, m_prompts, [this](Side side) {
        QVERIFY(!m_panel->isVisible()); // a refresh refuses a visible panel
        m_refreshed.append(side);
    });
    const RunOutcome outcome = import.ImportData(pane, mode);
    [this] { QVERIFY(!m_panel->isVisible()); }();
    return outcome;
}

void TestOrderImport::replaceImportsOverTheAccountsRowsOnly_data()
{
    QTest::addColumn<Side>("pane");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("ownerColumn");
    QTest::addColumn<QString>("otherTable");
    QTest::addColumn<QString>("otherOwnerColumn");
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("tradeStatus");
    QTest::addColumn<QList<Side>>("refreshed");

    QTest::newRow("bought pane") << Side::Bought << source << u"nick"_s << object
                                 << u"seller_nick"_s << u"buyer01"_s << 1
                                 << QList<Side>{Side::Bought, Side::Sold};
    // A sub-account's rows belong to the member name before the ":", as downloaded rows do.
    QTest::newRow("sold pane, sub-account")
        << Side::Sold << object << u"seller_nick"_s << source << u"nick"_s << u"shop01"_s << 2
        << QList<Side>{Side::Sold};
}

void TestOrderImport::replaceImportsOverTheAccountsRowsOnly()
{
    QFETCH(Side, pane);
    QFETCH(QString, table);
    QFETCH(QString, ownerColumn);
    QFETCH(QString, otherTable);
    QFETCH(QString, otherOwnerColumn);
    QFETCH(QString, account);
    QFETCH(int, tradeStatus);
    QFETCH(QList<Side>, refreshed);

    addOrder(table, ownerColumn, account, u"downloaded-old"_s);
    addOrder(table, ownerColumn, u"someone-else"_s, u"other-account"_s);
    addOrder(otherTable, otherOwnerColumn, account, u"other-table"_s);

    const QString path = writeGbkFile(
        header + u"\r\n"_s +
        u"3001,4001,快递,韵达快递,YD123,浙江省杭州市西湖区,张三,13800000000,0571-1\r\n"_s +
        u"3002,,,,,上海市 浦东新区,李四,,\r\n"_s);
    runImport(pane, OrderImport::Replace, path);

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 2 项,请确认"_s);
    QCOMPARE(m_messages.constLast().icon, MessageBox::Information);
    QCOMPARE(m_messages.constFirst().text, u"请确认是否要从文件导入数据?"_s);
    QCOMPARE(m_messages.constFirst().caption, u"提示"_s);
    QCOMPARE(m_refreshed, refreshed);
    QCOMPARE(m_placements, QList<Side>{pane});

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
    const RunOutcome outcome = runImport(Side::Bought, OrderImport::Append,
                                         writeGbkFile(header + u"\r\n3001,,,,,addr,,,\r\n"_s));

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 1 项,请确认"_s);
    QVERIFY(outcome.done());
    QCOMPARE(outcome.notice.text, lastMessage());
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s),
             (QStringList{u"downloaded-old"_s, u"3001"_s}));
}

void TestOrderImport::progressCountsLinesWhileCheckingAndWriting()
{
    runImport(Side::Sold, OrderImport::Append,
              writeGbkFile(header + u"\r\n1,,,,,,,,\r\n\r\n   \r\n2,,,,,,,,\r\n"_s));

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 2 项,请确认"_s);
    QCOMPARE(m_captions,
             (QStringList{u"正在从文件导入数据..."_s, u"正在检查文件内容...(2/5)"_s,
                          u"正在检查文件内容...(5/5)"_s, u"正在从文件导入数据...(2/5)"_s,
                          u"正在从文件导入数据...(5/5)"_s}));
}

void TestOrderImport::badFileGivesItsMessageAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // the start of the box's text
    QTest::addColumn<MessageBox::Icon>("icon");

    const QString failed = u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:"_s;
    const QString noData = u"导入的文件没有数据，请检查后再导入."_s;
    const auto gbk = [](const QString &text) { return ToGbk(text); };
    const QString tenLines = dataLines(9);

    QString unclosed = tenLines;
    unclosed.replace(u"3002,,快递,韵达快递,YD,杭州市,张三,138,"_s,
                     u"3002,,快递,韵达快递,YD,杭州市,张三,138,\"0571"_s);
    QTest::newRow("unclosed quote on line 3 of 10")
        << gbk(unclosed) << failed + u"第 3 行的双引号没有闭合"_s << MessageBox::Warning;

    QString joined = tenLines;
    joined.replace(u"3002,,快递,韵达快递,YD,杭州市"_s, u"3002,,快递,韵达快递,YD,\"杭州市"_s);
    joined.replace(u"3004,,快递,韵达快递,YD,杭州市"_s, u"3004,,快递,韵达快递,YD,杭\"州市"_s);
    QTest::newRow("quote closed by a stray one two lines further")
        << gbk(joined) << failed + u"第 3 行的双引号字段一直延续到第 5 行"_s << MessageBox::Warning;

    const QString exportHeader =
        u"交易状态,成交日期,订单号(买),订单号(卖),金额-含运费,运费,发货时间,发货方式,物流公司,"
        "运单号码,收货地址,收货人,手机,电话,卖家昵称,下单旺旺"_s;
    QTest::newRow("an export file")
        << gbk(exportHeader + u"\r\n买家已付款,2024-01-15 10:30:00,2001,,25.00,5.00,,快递,韵达快递,"
                              "YD1,杭州市,张三,13800000000,,seller,buyer\r\n"_s)
        << failed + u"第 1 行是导出文件的标题: 这是导出的文件,不是导入文件."_s
        << MessageBox::Warning;
    QTest::newRow("an export file with the refund column")
        << gbk(exportHeader + u",退款\r\n买家已付款,2024-01-15 10:30:00,2001,,25.00,5.00,,快递,"
                              "韵达快递,YD1,杭州市,张三,13800000000,,seller,buyer,退款中\r\n"_s)
        << failed + u"第 1 行是导出文件的标题: 这是导出的文件,不是导入文件."_s
        << MessageBox::Warning;
    QTest::newRow("an export of the sold list with the purchase column")
        << gbk(exportHeader + u",退款,采购单号\r\n买家已付款,2024-01-15 10:30:00,2001,,25.00,5.00,,"
                              "快递,韵达快递,YD1,杭州市,张三,13800000000,,seller,buyer,,"
                              "5001 (buyer01)\r\n"_s)
        << failed + u"第 1 行是导出文件的标题: 这是导出的文件,不是导入文件."_s
        << MessageBox::Warning;

    QTest::newRow("UTF-16 LE without byte order mark")
        << utf16(tenLines, QStringConverter::Utf16LE) << failed + u"第 1 行含有控制字符 U+"_s
        << MessageBox::Warning;
    QTest::newRow("UTF-16 BE without byte order mark")
        << utf16(tenLines, QStringConverter::Utf16BE) << failed + u"第 1 行含有控制字符 U+"_s
        << MessageBox::Warning;

    QTest::newRow("binary file") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20)
                                 << failed + u"第 2 行含有控制字符 U+001A"_s << MessageBox::Warning;
    QTest::newRow("neither GBK nor UTF-8")
        << gbk(header) + "\r\n3001,,,,,\x81\x20\xff,,,\r\n"
        << failed + u"第 2 行: 文件既不是 GBK 编码也不是 UTF-8 编码"_s << MessageBox::Warning;

    // A line in another charset than the rest of the file.
    const auto withLine = [&tenLines](int line,
                                      const std::function<QByteArray(const QString &)> &rest,
                                      const std::function<QByteArray(const QString &)> &odd) {
        const QStringList lines = tenLines.split(u"\r\n"_s);
        QByteArray bytes;
        for (int i = 0; i < lines.size(); ++i)
            bytes +=
                (i + 1 == line ? odd : rest)(lines.at(i)) + (i + 1 < lines.size() ? "\r\n" : "");
        return bytes;
    };
    const auto utf8 = [](const QString &text) { return text.toUtf8(); };
    QTest::newRow("a GBK file with line 7 in UTF-8")
        << withLine(7, gbk, utf8) << failed + u"第 7 行是 UTF-8 编码, 而文件的其他行是 GBK 编码"_s
        << MessageBox::Warning;
    QTest::newRow("a UTF-8 file with line 4 in GBK")
        << withLine(4, utf8, gbk) << failed + u"第 4 行是 GBK 编码, 而文件的其他行是 UTF-8 编码"_s
        << MessageBox::Warning;

    QString longField = tenLines;
    longField.replace(u"3002,,快递,韵达快递,YD,杭州市"_s,
                      u"3002,,快递,韵达快递,YD,"_s + QString(10000, u'长'));
    QTest::newRow("a 10,000-character field")
        << gbk(longField)
        << failed + u"第 3 行第 6 个字段有 10000 个字符,一个字段最多 1000 个字符."_s
        << MessageBox::Warning;

    QString eightFields = tenLines;
    eightFields.replace(u"3003,,快递"_s, u"3003,快递"_s);
    QTest::newRow("a line with eight fields")
        << gbk(eightFields) << failed + u"第 4 行有 8 个字段,每行应有 9 个字段."_s
        << MessageBox::Warning;
    QString tenFields = tenLines;
    tenFields.replace(u"3009,,快递"_s, u"3009,,,快递"_s);
    QTest::newRow("the last line with ten fields")
        << gbk(tenFields) << failed + u"第 10 行有 10 个字段,每行应有 9 个字段."_s
        << MessageBox::Warning;
    QString commaInAddress = tenLines;
    commaInAddress.replace(u"3005,,快递,韵达快递,YD,杭州市"_s,
                           u"3005,,快递,韵达快递,YD,杭州市,西湖区"_s);
    QTest::newRow("a comma in an unquoted address")
        << gbk(commaInAddress) << failed + u"第 6 行有 10 个字段,每行应有 9 个字段."_s
        << MessageBox::Warning;

    QTest::newRow("an empty file") << QByteArray() << noData << MessageBox::Warning;
    QTest::newRow("a header only") << gbk(header + u"\r\n"_s) << noData << MessageBox::Warning;
    QTest::newRow("a header without line break") << gbk(header) << noData << MessageBox::Warning;
    QTest::newRow("a header and blank lines")
        << gbk(header + u"\r\n\r\n \r\n"_s) << noData << MessageBox::Warning;
}

void TestOrderImport::badFileGivesItsMessageAndChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(MessageBox::Icon, icon);
    addOldOrders();
    const QStringList before = everyStoredRow();

    const RunOutcome outcome = runImport(Side::Bought, OrderImport::Replace, writeFile(bytes));

    QCOMPARE(m_messages.size(), 2); // the question and one box
    QVERIFY2(lastMessage().startsWith(message), qPrintable(lastMessage()));
    QCOMPARE(outcome.ending, RunOutcome::Ending::Failed);
    QCOMPARE(outcome.notice.text, lastMessage());
    QCOMPARE(m_messages.constLast().icon, icon);
    QCOMPARE(m_messages.constLast().caption, u"提示"_s);
    QCOMPARE(everyStoredRow(), before);
    QVERIFY(m_refreshed.isEmpty());
}

void TestOrderImport::failingInsertRollsBackTheDeleteAndEveryRow()
{
    addOldOrders();
    const QStringList before = everyStoredRow();
    {
        // The engine refuses one row in the middle of the file.
        StoreQuery query(*m_store);
        query.AddSqlLine(u"CREATE TEMP TRIGGER refuse BEFORE INSERT ON TB_Order_Source"_s);
        query.AddSqlLine(u"WHEN new.bizOrderId='3050' BEGIN SELECT RAISE(ABORT,'refused'); END"_s);
        query.ExecuteStatement();
    }

    runImport(Side::Bought, OrderImport::Replace, writeGbkFile(dataLines(100)));

    QCOMPARE(lastMessage(),
             u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:refused"_s);
    QCOMPARE(everyStoredRow(), before);
    QVERIFY(m_refreshed.isEmpty());
    QVERIFY(m_trace->lines().constLast().startsWith(u"ERR:Insert Into TB_Order_Source(\r\n"_s));
}

void TestOrderImport::cancelLeavesTheStoreUnchanged_data()
{
    QTest::addColumn<QString>("cancelAt"); // the caption at which the operator cancels

    QTest::newRow("while checking") << u"正在检查文件内容...(1002/2501)"_s;
    QTest::newRow("while writing") << u"正在从文件导入数据...(2002/2501)"_s;
}

void TestOrderImport::cancelLeavesTheStoreUnchanged()
{
    QFETCH(QString, cancelAt);
    addOldOrders();
    const QStringList before = everyStoredRow();
    m_onCaption = [&](const QString &caption) {
        if (caption == cancelAt)
            m_panel->cancel();
    };

    runImport(Side::Bought, OrderImport::Replace, writeGbkFile(dataLines(2500)));

    QVERIFY2(m_captions.contains(cancelAt), qPrintable(m_captions.join(u'\n')));
    QCOMPARE(m_captions.constLast(), cancelAt);
    QCOMPARE(lastMessage(), u"已取消导入,数据没有任何改变."_s);
    QCOMPARE(everyStoredRow(), before);
    QVERIFY(m_refreshed.isEmpty());

    // The next import starts afresh.
    m_onCaption = {};
    runImport(Side::Bought, OrderImport::Replace, writeGbkFile(dataLines(3)));
    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 3 项,请确认"_s);
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s),
             (QStringList{u"3001"_s, u"3002"_s, u"3003"_s}));
}

void TestOrderImport::importIsWorkUnderWayAndRunsAlone()
{
    const QString path = writeGbkFile(dataLines(2));
    int fileRequests = 0;
    FileDialog::setAnswerer([&](const FileRequest &) {
        ++fileRequests;
        return path;
    });
    QStringList busyWhileImporting;
    OrderImport import(*m_store, m_login, *m_panel, *m_trace, m_prompts, {});
    m_onCaption = [&](const QString &) {
        busyWhileImporting = BusyRegistry::busyNames();
        // A second import started meanwhile asks nothing and changes nothing.
        import.ImportData(Side::Sold, OrderImport::Append);
    };
    import.ImportData(Side::Bought, OrderImport::Append);

    const QString refused = u"另一项操作正在进行，请等它结束后再导入数据."_s;
    QCOMPARE(busyWhileImporting, QStringList{u"import"_s});
    QVERIFY(BusyRegistry::isIdle());
    QCOMPARE(fileRequests, 1);
    // One refusal for each import tried meanwhile, between the question and the end.
    QVERIFY(m_messages.size() > 2);
    for (qsizetype i = 1; i + 1 < m_messages.size(); ++i)
        QCOMPARE(m_messages.at(i).text, refused);
    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 2 项,请确认"_s);
    const qsizetype messagesOfTheImport = m_messages.size();
    QCOMPARE(orders(object, u"seller_nick"_s).size(), 0);
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s), (QStringList{u"3001"_s, u"3002"_s}));

    // Nor does one start while another run shows the panel or is under way.
    m_onCaption = {};
    m_panel->show();
    import.ImportData(Side::Sold, OrderImport::Append);
    m_panel->hide();
    m_panel->setRunUnderWay(u"batch shipping"_s, true);
    import.ImportData(Side::Sold, OrderImport::Append);
    QCOMPARE(fileRequests, 1);
    QCOMPARE(m_messages.size(), messagesOfTheImport + 2);
    QCOMPARE(m_messages.at(messagesOfTheImport).text, refused);
    QCOMPARE(lastMessage(), refused);
}

void TestOrderImport::quotesCommasAndApostrophesArriveAsMeant()
{
    runImport(Side::Sold, OrderImport::Append,
              writeGbkFile(header + u"\r\n1,,,,,O'Hara Road,O'Neil,,\r\n"_s +
                           u"2,,,,,\"上海市,浦东新区 \"\"阳光\"\"小区\",王五,,\r\n"_s +
                           u"3,,,,,\"'=HYPERLINK(\"\"x\"\")\",'+86 138,'-1,'@me\r\n"_s +
                           u"4,,,,,'plain,''=1,',\r\n"_s));

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 4 项,请确认"_s);
    const QList<StoredOrder> stored = orders(object, u"seller_nick"_s);
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored.at(0).addr, u"O'Hara Road"_s);
    QCOMPARE(stored.at(0).receiver, u"O'Neil"_s);
    QCOMPARE(stored.at(1).addr, u"上海市,浦东新区 \"阳光\"小区"_s);
    QCOMPARE(stored.at(1).receiver, u"王五"_s);
    // The apostrophe the export puts before a formula is taken off again; any other stays.
    QCOMPARE(stored.at(2).addr, u"=HYPERLINK(\"x\")"_s);
    QCOMPARE(stored.at(2).receiver, u"+86 138"_s);
    QCOMPARE(stored.at(2).mobile, u"-1"_s);
    QCOMPARE(stored.at(2).phone, u"@me"_s);
    QCOMPARE(stored.at(3).addr, u"'plain"_s);
    QCOMPARE(stored.at(3).receiver, u"'=1"_s);
    QCOMPARE(stored.at(3).mobile, u"'"_s);
    QCOMPARE(stored.at(3).phone, QString());
}

void TestOrderImport::importedRowsCarryTheirMatchKeys()
{
    runImport(
        Side::Sold, OrderImport::Append,
        writeGbkFile(header + u"\r\n1,,,,,浙江省 杭州市 文三路1号,张 三,+86 138 0000 0001,\r\n"_s));
    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 1 项,请确认"_s);
    StoreQuery query(*m_store);
    query.AddSqlLine(u"select match_mobile,match_name,match_addr from TB_Order_Object"_s);
    query.OpenQuery();
    QCOMPARE(query.FieldAt(0).text(), u"13800000001"_s);
    QCOMPARE(query.FieldAt(1).text(), u"张三"_s);
    QCOMPARE(query.FieldAt(2).text(), u"杭州文三路1号"_s);
}

void TestOrderImport::encodingsAreRecognised_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QString text = header + u"\n3001,,,,,杭州市,张三,,\n"_s;
    QTest::newRow("GBK") << ToGbk(text);
    QTest::newRow("UTF-8 without byte order mark") << text.toUtf8();
    QTest::newRow("UTF-8 with byte order mark") << QByteArray("\xef\xbb\xbf") + text.toUtf8();
    QTest::newRow("UTF-16 LE with byte order mark")
        << QByteArray("\xff\xfe") + utf16(text, QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 BE with byte order mark")
        << QByteArray("\xfe\xff") + utf16(text, QStringConverter::Utf16BE);
}

void TestOrderImport::encodingsAreRecognised()
{
    QFETCH(QByteArray, bytes);
    runImport(Side::Bought, OrderImport::Append, writeFile(bytes));

    QCOMPARE(lastMessage(), u"完成导入数据,请确认. 共 1 项,请确认"_s);
    const QList<StoredOrder> stored = orders(source, u"nick"_s);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).bizOrderId, u"3001"_s);
    QCOMPARE(stored.at(0).addr, u"杭州市"_s);
    QCOMPARE(stored.at(0).receiver, u"张三"_s);
}

void TestOrderImport::cancelledDialogOrQuestionDoesNothing()
{
    addOrder(source, u"nick"_s, u"buyer01"_s, u"downloaded-old"_s);
    const QString path = writeGbkFile(header + u"\r\n3001,,,,,,,,\r\n"_s);

    QCOMPARE(runImport(Side::Bought, OrderImport::Replace, QString()).ending,
             RunOutcome::Ending::NotStarted);
    QVERIFY(m_messages.isEmpty());

    m_answer = MessageBox::No;
    QCOMPARE(runImport(Side::Bought, OrderImport::Replace, path).ending,
             RunOutcome::Ending::NotStarted);
    QCOMPARE(m_messages.size(), 1);

    QVERIFY(m_placements.isEmpty());
    QVERIFY(m_refreshed.isEmpty());
    QCOMPARE(orderIds(source, u"nick"_s, u"buyer01"_s), QStringList{u"downloaded-old"_s});
}

void TestOrderImport::refundColumnComesWithItsCaption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("refunds");

    const QString failed = u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:"_s;
    const QString withRefund = header + u",退款\r\n"_s;
    QTest::newRow("with the column")
        << withRefund + u"1,,,,,addr,,,,退款中\r\n2,,,,,addr,,,, 退款关闭 \r\n3,,,,,addr,,,,\r\n"_s
        << u"完成导入数据,请确认. 共 3 项,请确认"_s
        << QStringList{u"1|退款中"_s, u"2|退款关闭"_s, u"3|"_s};
    QTest::newRow("without it") << header + u"\r\n1,,,,,addr,,,\r\n"_s
                                << u"完成导入数据,请确认. 共 1 项,请确认"_s << QStringList{u"1|"_s};
    QTest::newRow("a line without the refund field")
        << withRefund + u"1,,,,,addr,,,,退款中\r\n2,,,,,addr,,,\r\n"_s
        << failed + u"第 3 行有 9 个字段,每行应有 10 个字段."_s << QStringList{};
    QTest::newRow("a refund state of no known kind")
        << withRefund + u"1,,,,,addr,,,,已退款\r\n"_s
        << failed +
               u"第 2 行的退款状态 \"已退款\" 不是 \"退款中\"、\"退款成功\"、\"退款关闭\" 或空白."_s
        << QStringList{};
}

// An export of another program's list may carry the refund state as a tenth column.
void TestOrderImport::refundColumnComesWithItsCaption()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QStringList, refunds);
    runImport(Side::Sold, OrderImport::Replace, writeGbkFile(text));
    QCOMPARE(lastMessage(), message);
    StoreQuery query(*m_store);
    query.AddSqlLine(u"select bizOrderId,refund_state from TB_Order_Object where "
                     "seller_nick='shop01' order by bizOrderId"_s);
    query.OpenQuery();
    QStringList stored;
    for (; !query.AtEnd(); query.NextRow())
        stored << query.FieldAt(0).text() + u'|' + query.FieldAt(1).text();
    if (!refunds.isEmpty())
        QCOMPARE(stored, refunds);
    else
        QVERIFY(!stored.contains(u"1|退款中"_s));
}

QTEST_MAIN(TestOrderImport)
#include "tst_orderimport.moc"
