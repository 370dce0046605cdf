#include "base/debugtrace.h"
#include "base/filedialog.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "exchange/csvformat.h"
#include "exchange/orderimport.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "support/teststore.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// The order import into a store on a database server: the same rows as into a database file, and
// a refused row leaves the store as it was.
class TestServerImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void serverStoresWhatTheFileStores();
    void refusedRowRollsBackTheDeleteAndEveryRow();
    void cancelWhileWritingLeavesTheStoreUnchanged();

private:
    // Writes the lines as an import file and imports it into `store`; the last message.
    QString runImport(Store &store, Side pane, OrderImport::Mode mode, const QStringList &lines,
                      const QString &cancelAt = {});
    // Every column but the key and the time of the import, of every row of `table`.
    [[nodiscard]] static QStringList storedRows(Store &store, const QString &table);

    RecordedPrompts m_prompts;
    QTemporaryDir m_dir;
    LoginContext m_login;
    DebugTrace m_trace;
    QString m_lastMessage;
};

namespace {
const QString header =
    u"订单号(买),订单号(卖),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话"_s;
} // namespace

void TestServerImport::init()
{
    QVERIFY(m_dir.isValid());
    m_login.currentBuyAccount = u"buyer01"_s;
    m_login.currentSellAccount = u"shop01"_s;
    m_lastMessage.clear();
    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_lastMessage = request.text;
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
}

void TestServerImport::cleanup()
{
    m_prompts.setAnswerer({});
    FileDialog::setAnswerer({});
}

QString TestServerImport::runImport(Store &store, Side pane, OrderImport::Mode mode,
                                    const QStringList &lines, const QString &cancelAt)
{
    static int fileNumber = 0;
    const QString path = m_dir.filePath(u"import%1.csv"_s.arg(++fileNumber));
    QFile file(path);
    const QByteArray bytes = CsvFileBytes(lines);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    file.close();
    FileDialog::setNextFileName(path);
    ProgressPanel panel;
    connect(&panel, &ProgressPanel::captionChanged, &panel, [&](const QString &caption) {
        if (caption == cancelAt)
            panel.cancel();
    });
    OrderImport import(store, m_login, panel, m_trace, m_prompts, {});
    import.ImportData(pane, mode);
    return m_lastMessage;
}

QStringList TestServerImport::storedRows(Store &store, const QString &table)
{
    StoreQuery query(store);
    query.SetSql(u"select doctype,nick,seller_nick,trade_status,bizOrderId,bizOrderId_fk,"
                 "logistics_type,logistics_company,logistics_id,addr,receiver_name,"
                 "receiver_mobile,receiver_phone,match_mobile,match_name,match_addr,refund_state,"
                 "dealtime from "_s +
                 table + u" order by uniqid"_s);
    query.OpenQuery();
    QStringList rows;
    for (; !query.AtEnd(); query.NextRow()) {
        QStringList values;
        for (int column = 0; column + 1 < query.FieldCount(); ++column) {
            const FieldValue field = query.FieldAt(column);
            values.append(field.isNull() ? u"<null>"_s : field.text());
        }
        values.append(query.FieldIsNull(u"dealtime"_s) ? u"no time"_s : u"a time"_s);
        rows.append(values.join(u'|'));
    }
    return rows;
}

void TestServerImport::serverStoresWhatTheFileStores()
{
    const QStringList lines{
        header + u",退款"_s,
        CsvRecordLine({u"1"_s, u"a\tb"_s, u"快递"_s, u"韵达快递"_s, uR"(C:\N\)"_s,
                       u"上海市浦东新区 \"阳光\" 小区 O'Hara"_s, u"张三"_s, u"13800000000"_s, u""_s,
                       u"退款中"_s}),
        CsvRecordLine({u"2"_s, u""_s, u""_s, u""_s, uR"(\.)"_s, u"x'); drop table x; --"_s, u"\\"_s,
                       u""_s, u"021-5555"_s, u""_s}),
    };
    TestStore file;
    TestStore server(u"postgresql"_s);
    for (Store *store : {file.store.get(), server.store.get()}) {
        QCOMPARE(runImport(*store, Side::Sold, OrderImport::Append, lines),
                 u"完成导入数据,请确认. 共 2 项,请确认"_s);
    }
    const QStringList stored = storedRows(*server.store, u"TB_Order_Object"_s);
    QCOMPARE(stored, storedRows(*file.store, u"TB_Order_Object"_s));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0),
             u"2|<null>|shop01|2|1|a\tb|快递|韵达快递|C:\\N\\|上海市浦东新区 \"阳光\" 小区 O'Hara|"
             "张三|13800000000||"_s +
                 stored.at(0).section(u'|', 13, 15) + u"|退款中|a time"_s);
    QVERIFY(stored.at(1).endsWith(u"|<null>|a time"_s));
}

void TestServerImport::refusedRowRollsBackTheDeleteAndEveryRow()
{
    TestStore server(u"postgresql"_s);
    Store &store = *server.store;
    StoreQuery query(store);
    for (const QString &number : {u"old-1"_s, u"old-2"_s}) {
        query.SetSql(u"insert into TB_Order_Source(doctype,nick,bizOrderId) values (1,?,?)"_s);
        query.BindTexts({u"buyer01"_s, number});
        query.ExecuteStatement();
    }
    query.SetSql(u"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN"
                 " RAISE EXCEPTION ''refused''; END'"_s);
    query.ExecuteStatement();
    query.SetSql(u"CREATE TRIGGER refuse BEFORE INSERT ON TB_Order_Source FOR EACH ROW"
                 " WHEN (new.bizOrderId='7000') EXECUTE FUNCTION refuse()"_s);
    query.ExecuteStatement();
    const QStringList before = storedRows(store, u"TB_Order_Source"_s);

    // Long enough that the rows before the refused one have been stored already.
    QStringList lines{header};
    const QString address = QString(400, u'路');
    for (int number = 3001; number <= 8000; ++number)
        lines.append(CsvRecordLine({QString::number(number), u""_s, u"快递"_s, u"韵达快递"_s,
                                    u"YD"_s, address, u"张三"_s, u"138"_s, u""_s}));

    QCOMPARE(runImport(store, Side::Bought, OrderImport::Replace, lines),
             u"导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:refused"_s);
    QCOMPARE(storedRows(store, u"TB_Order_Source"_s), before);
    QVERIFY(m_trace.lines().constLast().startsWith(u"ERR:COPY TB_Order_Source("_s));
}

void TestServerImport::cancelWhileWritingLeavesTheStoreUnchanged()
{
    TestStore server(u"postgresql"_s);
    Store &store = *server.store;
    StoreQuery query(store);
    query.SetSql(
        u"insert into TB_Order_Source(doctype,nick,bizOrderId) values (1,'buyer01','old')"_s);
    query.ExecuteStatement();
    const QStringList before = storedRows(store, u"TB_Order_Source"_s);
    QStringList lines{header};
    for (int number = 3001; number <= 5500; ++number)
        lines.append(CsvRecordLine({QString::number(number), u""_s, u"快递"_s, u"韵达快递"_s,
                                    u"YD"_s, u"杭州市"_s, u"张三"_s, u"138"_s, u""_s}));

    QCOMPARE(runImport(store, Side::Bought, OrderImport::Replace, lines,
                       u"正在从文件导入数据...(2002/2501)"_s),
             u"已取消导入,数据没有任何改变."_s);
    QCOMPARE(storedRows(store, u"TB_Order_Source"_s), before);

    // The connection takes the next import.
    QCOMPARE(runImport(store, Side::Bought, OrderImport::Replace, lines.mid(0, 3)),
             u"完成导入数据,请确认. 共 2 项,请确认"_s);
}

QTEST_GUILESS_MAIN(TestServerImport)
#include "tst_serverimport.moc"
