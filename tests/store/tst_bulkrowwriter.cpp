#include "store/bulkrowwriter.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "support/teststore.h"
#include "textutil/apperror.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<QString>)

// Rows written in bulk arrive exactly as given on both engines, and a refused row leaves nothing
// of the transaction behind.
class TestBulkRowWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void valuesArriveExactly_data();
    void valuesArriveExactly();
    void manyRowsArriveInOrderAcrossFlushes();
    void refusedRowRollsBackEveryRowAndTheDelete();
    void rowOfTheWrongWidthIsRefused();

private:
    // The writer's table and columns, with the insert a database file runs prepared in `query`.
    [[nodiscard]] static BulkRowWriter writer(Store &store, StoreQuery &query);
    // bizOrderId, addr and receiver_phone of every sold row, nulls as "<null>".
    [[nodiscard]] QStringList storedRows() const;

    std::unique_ptr<TestStore> m_store;
};

void TestBulkRowWriter::initTestCase_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestBulkRowWriter::init()
{
    QFETCH_GLOBAL(QString, backend);
    m_store = std::make_unique<TestStore>(backend);
    QVERIFY(m_store->store);
}

void TestBulkRowWriter::cleanup()
{
    m_store.reset();
}

BulkRowWriter TestBulkRowWriter::writer(Store &store, StoreQuery &query)
{
    query.SetSql(u"insert into TB_Order_Object(bizOrderId,addr,receiver_phone,doctype)"
                 " values (?,?,?,2)"_s);
    return BulkRowWriter(store, query, u"TB_Order_Object"_s,
                         {u"bizOrderId"_s, u"addr"_s, u"receiver_phone"_s},
                         {{u"doctype"_s, u"2"_s}});
}

QStringList TestBulkRowWriter::storedRows() const
{
    StoreQuery query(*m_store->store);
    query.SetSql(u"select bizOrderId,addr,receiver_phone,doctype from TB_Order_Object"
                 " order by uniqid"_s);
    query.OpenQuery();
    QStringList rows;
    for (; !query.AtEnd(); query.NextRow()) {
        QStringList values;
        for (int column = 0; column < query.FieldCount(); ++column) {
            const FieldValue field = query.FieldAt(column);
            values.append(field.isNull() ? u"<null>"_s : field.text());
        }
        rows.append(values.join(u'|'));
    }
    return rows;
}

void TestBulkRowWriter::valuesArriveExactly_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::newRow("tab") << std::optional(u"a\tb"_s);
    QTest::newRow("line feed") << std::optional(u"a\nb"_s);
    QTest::newRow("carriage return and line feed") << std::optional(u"a\r\nb"_s);
    QTest::newRow("backslashes") << std::optional(uR"(C:\temp\ \\x\)"_s);
    QTest::newRow("the null marker as text") << std::optional(uR"(\N)"_s);
    QTest::newRow("the end marker on a line") << std::optional(u"\n\\.\n"_s);
    QTest::newRow("quotes") << std::optional(u"O'Neil \"x\"'); delete from TB_Order_Object; --"_s);
    QTest::newRow("Chinese") << std::optional(u"上海市浦东新区“阳光”小区"_s);
    QTest::newRow("empty") << std::optional(QString(u""_s));
    QTest::newRow("null") << std::optional<QString>();
}

void TestBulkRowWriter::valuesArriveExactly()
{
    QFETCH(std::optional<QString>, value);
    Store &store = *m_store->store;
    {
        StoreTransaction transaction(store);
        StoreQuery query(store);
        BulkRowWriter rows = writer(store, query);
        rows.addRow({u"1"_s, value, u"after"_s});
        rows.addRow({u"2"_s, u"next"_s, value});
        rows.flush();
        transaction.commit();
    }
    StoreQuery query(store);
    query.SetSql(u"select addr,receiver_phone from TB_Order_Object order by uniqid"_s);
    query.OpenQuery();
    QCOMPARE(query.RowCount(), 2);
    QCOMPARE(query.FieldIsNull(u"addr"_s), !value.has_value());
    QCOMPARE(query.FieldText(u"addr"_s), value.value_or(QString()));
    QCOMPARE(query.FieldText(u"receiver_phone"_s), u"after"_s);
    query.NextRow();
    QCOMPARE(query.FieldText(u"addr"_s), u"next"_s);
    QCOMPARE(query.FieldIsNull(u"receiver_phone"_s), !value.has_value());
    QCOMPARE(query.FieldText(u"receiver_phone"_s), value.value_or(QString()));
}

void TestBulkRowWriter::manyRowsArriveInOrderAcrossFlushes()
{
    // About 4 MB: a server gets them in many pieces.
    const QString filler = QString(1000, u'字');
    Store &store = *m_store->store;
    {
        StoreTransaction transaction(store);
        StoreQuery query(store);
        BulkRowWriter rows = writer(store, query);
        for (int number = 1; number <= 1500; ++number) {
            rows.addRow({QString::number(number), filler, u"\\\t"_s + QString::number(number)});
            if (number == 1000) {
                // Between flushes the connection takes other statements.
                rows.flush();
                StoreQuery count(store);
                count.SetSql(u"select count(*) as n from TB_Order_Object"_s);
                count.OpenQuery();
                QCOMPARE(count.FieldInteger(u"n"_s), 1000);
            }
        }
        rows.flush();
        transaction.commit();
    }
    const QStringList stored = storedRows();
    QCOMPARE(stored.size(), 1500);
    for (const int number : {1, 700, 1001, 1500})
        QCOMPARE(stored.at(number - 1), u"%1|%2|\\\t%1|2"_s.arg(number).arg(filler));
}

void TestBulkRowWriter::refusedRowRollsBackEveryRowAndTheDelete()
{
    Store &store = *m_store->store;
    StoreQuery query(store);
    query.SetSql(u"insert into TB_Order_Object(bizOrderId,doctype) values ('kept',1)"_s);
    query.ExecuteStatement();
    if (store.backend() == StoreBackend::Postgresql) {
        query.SetSql(u"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN"
                     " RAISE EXCEPTION ''refused''; END'"_s);
        query.ExecuteStatement();
        query.SetSql(u"CREATE TRIGGER refuse BEFORE INSERT ON TB_Order_Object FOR EACH ROW"
                     " WHEN (new.bizOrderId='1200') EXECUTE FUNCTION refuse()"_s);
    } else {
        query.SetSql(u"CREATE TEMP TRIGGER refuse BEFORE INSERT ON TB_Order_Object"
                     " WHEN new.bizOrderId='1200' BEGIN SELECT RAISE(ABORT,'refused'); END"_s);
    }
    query.ExecuteStatement();
    const QStringList before = storedRows();

    const QString filler = QString(1000, u'字');
    QString error;
    try {
        StoreTransaction transaction(store);
        query.SetSql(u"delete from TB_Order_Object"_s);
        query.ExecuteStatement();
        BulkRowWriter rows = writer(store, query);
        // The refused row comes after rows the server has stored already.
        for (int number = 1; number <= 1500; ++number)
            rows.addRow({QString::number(number), filler, std::nullopt});
        rows.flush();
        transaction.commit();
    } catch (const AppError &refusal) {
        error = refusal.message();
    }
    QCOMPARE(error, u"refused"_s);
    QCOMPARE(storedRows(), before);

    // The connection is fit for the next statement.
    query.SetSql(u"select count(*) as n from TB_Order_Object"_s);
    query.OpenQuery();
    QCOMPARE(query.FieldInteger(u"n"_s), 1);
}

void TestBulkRowWriter::rowOfTheWrongWidthIsRefused()
{
    Store &store = *m_store->store;
    StoreTransaction transaction(store);
    StoreQuery query(store);
    BulkRowWriter rows = writer(store, query);
    QVERIFY_THROWS_EXCEPTION(AppError, rows.addRow({u"1"_s, u"2"_s}));
}

QTEST_GUILESS_MAIN(TestBulkRowWriter)
#include "tst_bulkrowwriter.moc"
