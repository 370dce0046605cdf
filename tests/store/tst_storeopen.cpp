/*
 * Creates, ages, damages and locks database files in a temporary program folder and checks what
 * Store::open() makes of them. Old files are not stored anywhere: the makeVersion helpers take a
 * current file back version by version with raw SQLite statements, and the next opening has to
 * migrate it. Files that must be refused are compared byte by byte before and after. A marker file
 * beside the database tells a clean end from a broken one and so decides whether the file is
 * checked at once or later. The key material is loaded once; the folder is new for each test.
 */
#include "store/buildsettings.h"
#include "store/matchkeystore.h"
#include "store/parameters.h"
#include "store/startercouriers.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/privatemodes.h"
#include "support/readonlypath.h"
#include "textutil/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Tests of creating and opening the database file, and of how an unusable file is refused.
class TestStoreOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void freshDatabaseHasSchemaAndDefaults();
    void reopenedDatabaseKeepsItsRows();
    void olderFileIsMigratedKeepingItsRows();
    void version2FileGetsKeysAndCaseBlindNames();
    void version4FileKeysRowsWithoutANameAgain();
    void keyFillLeavesTheKeysIndex_data();
    void keyFillLeavesTheKeysIndex();
    void version5FileGetsTheRefundColumns();
    void version9FileTakesEveryAccountIntoTheDay();
    void eachProgramFolderHasItsOwnFile();
    void workingFolderDoesNotMatter();
    void databaseFilesArePrivate_data();
    void databaseFilesArePrivate();
    void unusableFileIsRefusedAndLeftAsItWas_data();
    void unusableFileIsRefusedAndLeftAsItWas();
    void openMarkerTellsAnEndThatWasNotClean();
    void checkAfterACleanEndComesLater_data();
    void checkAfterACleanEndComesLater();
    void damageFoundLaterKeepsEveryWriteOut_data();
    void damageFoundLaterKeepsEveryWriteOut();
    void readOnlyFolderIsRefused();
    void readOnlyFileIsRefused();
    void unwritableProgramFolderIsRefused();

private:
    // Needs m_keys, which initTestCase() fills before the first test runs.
    [[nodiscard]] std::unique_ptr<Store> openStore(const QString &programFolder) const
    {
        return Store::open(programFolder, *m_keys);
    }
    // Creates the database of m_folder and closes it again.
    void createDatabase() const { const std::unique_ptr<Store> store = openStore(m_folder); }
    [[nodiscard]] QString databasePath() const { return Store::databasePath(m_folder); }
    // Opens the file of m_folder and expects an AppError that names the file and holds the
    // fragment. A failed check returns from this helper only, so the calling test goes on to its
    // next line; the failure is recorded all the same.
    void verifyOpenFails(const QString &expectedFragment) const;
    // Turns the fresh file of m_folder into one of the second version: no match keys, member
    // names compared by their exact texts.
    void makeVersion2() const;
    // Takes the refund columns, and the indexes that hold them, out of the file of m_folder.
    void dropRefundColumns() const;
    // The same for the fifth version: no parcel tracks.
    void makeVersion5() const;
    // The same for the ninth version: no accounts chosen for the day's run.
    void makeVersion9() const;
    // The same for the eighth version: no lookups of sold orders by waybill key and association.
    void makeVersion8() const;
    // The same for the seventh version: shipments without their purchase.
    void makeVersion7() const;
    // Fills the file of m_folder with many pages of rows and overwrites one of them near the end.
    void damageAPage() const;

    // Optional because the keys can be made only once the settings are loaded.
    std::optional<KeyMaterial> m_keys;
    // Replaced by init() and emptied by cleanup(), which removes the folder with all its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder; // the program folder of the test, ending in "/"
};

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// At offset 0 the file is opened for writing alone, which empties it first, so the bytes become
// its whole content. At another offset it is opened for reading and writing, which keeps the rest
// and replaces only the bytes from there on.
void writeFile(const QString &path, const QByteArray &bytes, qint64 offset = 0)
{
    QFile file(path);
    QVERIFY(file.open(offset == 0 ? QIODevice::WriteOnly : QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Runs statements on the file with SQLite alone, as another program would.
void runRaw(const QString &path, const char *sql)
{
    // The message is copied before SQLite's buffer is freed, and the connection is closed before
    // the result is checked, because a failed check returns at once. On success the error stays
    // null, which both fromUtf8() and sqlite3_free() accept. Closing the last connection also
    // brings the write-ahead log back into the main file, so that the file's size and bytes hold
    // everything written here.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error);
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// For statements put together from pieces; the array lives until the call returns, so its pointer
// stays valid.
void runRaw(const QString &path, const QByteArray &sql)
{
    runRaw(path, sql.constData());
}

// Collects the first field of each row. The order is the query's own, so a comparison of several
// rows needs an "order by" in the SQL.
QStringList allValues(Store &store, const QString &sql)
{
    StoreQuery query(store);
    query.AddSqlLine(sql);
    query.OpenQuery();
    QStringList values;
    for (; !query.AtEnd(); query.NextRow())
        values.append(query.FieldAt(0).text());
    return values;
}

// The check the opening left for later, run beside the test and waited for.
StoreCheckResult checkedBeside(Store &store)
{
    // The answer is handed to a receiver on this thread, and qWaitFor() keeps the event loop
    // turning so that it can arrive. After 30000 ms without one, a result carrying "no answer" is
    // returned instead, so a check that hangs does not block the whole run.
    QObject receiver;
    std::optional<StoreCheckResult> result;
    store.startDeferredCheck(&receiver, [&result](const StoreCheckResult &done) { result = done; });
    static_cast<void>(QTest::qWaitFor([&result] { return result.has_value(); }, 30000));
    return result.value_or(StoreCheckResult{{u"no answer"_s}, 0});
}

QString firstValue(Store &store, const QString &sql)
{
    StoreQuery query(store);
    query.AddSqlLine(sql);
    query.OpenQuery();
    return query.FieldAt(0).text();
}

} // namespace

void TestStoreOpen::initTestCase()
{
    // Uses the keys of the shipped settings file, whose path the build passes in as a string
    // literal.
    m_keys.emplace(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
}

void TestStoreOpen::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The closing slash lets the tests append "TBData" directly.
    m_folder = m_dir->path() + u'/';
}

// Runs after the test function has returned, when its local stores are closed, so no open file
// stands in the way of removing the folder.
void TestStoreOpen::cleanup()
{
    m_dir.reset();
}

void TestStoreOpen::freshDatabaseHasSchemaAndDefaults()
{
    const std::unique_ptr<Store> store = openStore(m_folder);
    QCOMPARE(store->filePath(), m_folder + u"TBData/TBDataQZ.db"_s);
    QVERIFY(QFile::exists(store->filePath()));
    // No side file with this ending may be left beside the database once it is open.
    QVERIFY(!QFile::exists(store->filePath() + u".new"_s));

    StoreQuery query(*store);
    // Pairs of parameter number and value. The count of 7 below completes the check: all of these
    // are there and nothing else.
    const QList<std::pair<int, QString>> defaults{{0, u"0"_s},  {10, u""_s},  {20, u""_s},
                                                  {30, u"0"_s}, {40, u"7"_s}, {50, u"7"_s},
                                                  {70, u"0"_s}};
    for (const auto &[key, value] : defaults)
        QCOMPARE(GetParameter(query, key), value);
    QCOMPARE(firstValue(*store, u"select count(*) from _parameter"_s), u"7"_s);
    QCOMPARE(firstValue(*store, u"select count(*) from _Account"_s), u"0"_s);
    // Compared with the list in the code, so adding a courier there does not break the test.
    QCOMPARE(firstValue(*store, u"select count(*) from TB_Logistics"_s),
             QString::number(StarterCouriers().size()));
    QCOMPARE(firstValue(*store, u"select Company_ID from TB_Logistics where ButtonID='SF'"_s),
             u"2"_s);
    QCOMPARE(firstValue(*store, u"PRAGMA user_version"_s), QString::number(Store::schemaVersion));
    // The journal mode is stored in the file, but synchronous is a setting of the connection, so
    // it has to be asked through the store itself.
    QCOMPARE(firstValue(*store, u"PRAGMA journal_mode"_s), u"wal"_s);
    QCOMPARE(firstValue(*store, u"PRAGMA synchronous"_s), u"2"_s); // FULL
}

// SQLite refuses to drop a column that an index uses, so the four indexes go first. The version
// number is left to the caller, and the file has to exist already.
void TestStoreOpen::dropRefundColumns() const
{
    const QString path = databasePath();
    for (const char *index : {"TB_Order_Source_addr", "TB_Order_Source_bizOrderId_fk",
                              "TB_Order_Source_receiver", "TB_Order_Source_match"})
        runRaw(path, QByteArray("DROP INDEX ") + index);
    for (const char *table : {"TB_Order_Source", "TB_Order_Object"})
        runRaw(path, QByteArray("ALTER TABLE ") + table + " DROP COLUMN refund_state");
}

// The start of a chain: each older version first calls the next newer helper, then undoes its own
// step and writes its number last. A change to the schema therefore needs one new helper at this
// end, called from here, and the older ones follow.
void TestStoreOpen::makeVersion9() const
{
    const QString path = databasePath();
    runRaw(path, "ALTER TABLE _Account DROP COLUMN in_day");
    runRaw(path, "PRAGMA user_version=9");
}

void TestStoreOpen::makeVersion8() const
{
    // Calling the newer helper first also sets user_version to 9; the last line here puts 8 in its
    // place.
    makeVersion9();
    const QString path = databasePath();
    for (const char *index :
         {"TB_Order_Source_waybill_key", "TB_Order_Object_waybill_key", "TB_Order_Object_addr",
          "TB_Order_Object_receiver", "TB_Order_Object_match"})
        runRaw(path, QByteArray("DROP INDEX ") + index);
    runRaw(path, "PRAGMA user_version=8");
}

void TestStoreOpen::makeVersion7() const
{
    makeVersion8();
    const QString path = databasePath();
    // The journal's purchase columns and the index on the purchases' waybill numbers both came
    // after version 7.
    runRaw(path, "DROP INDEX TB_Order_Source_logistics_id");
    for (const char *column : {"purchase_order", "purchase_nick", "purchase_amount"})
        runRaw(path, QByteArray("ALTER TABLE TB_Ship_Journal DROP COLUMN ") + column);
    runRaw(path, "PRAGMA user_version=7");
}

// Does not touch the refund columns, which the fifth version lacked as well: callers run
// dropRefundColumns() before it. Going from 7 straight to 5 takes out the track table and
// parameter 70 in one step.
void TestStoreOpen::makeVersion5() const
{
    makeVersion7();
    const QString path = databasePath();
    runRaw(path, "DROP TABLE TB_Parcel_Track");
    runRaw(path, "DELETE FROM _parameter WHERE NM=70");
    runRaw(path, "PRAGMA user_version=5");
}

// Unlike the other version helpers this one creates the file itself, so a test calls it on an
// empty folder and adds its rows afterwards.
void TestStoreOpen::makeVersion2() const
{
    createDatabase();
    // Has to come before the match columns are dropped: it removes TB_Order_Source_match, and
    // makeVersion8(), reached through makeVersion5(), removes TB_Order_Object_match. SQLite would
    // refuse to drop the columns while those indexes stood.
    dropRefundColumns();
    makeVersion5();
    const QString path = databasePath();
    runRaw(path, "ALTER TABLE TB_Ship_Journal DROP COLUMN operator_name");
    for (const char *table : {"TB_Order_Source", "TB_Order_Object"}) {
        for (const char *column : {"match_mobile", "match_name", "match_addr"})
            runRaw(path, QByteArray("ALTER TABLE ") + table + " DROP COLUMN " + column);
    }
    // Only a test may write the schema's text: the tables are empty, so no index disagrees.
    runRaw(path,
           "PRAGMA writable_schema=ON;"
           "UPDATE sqlite_master SET sql=replace(sql,' COLLATE NOCASE','') WHERE type='table';"
           "PRAGMA writable_schema=OFF");
    // Each runRaw() opens a connection of its own, so from here on the edited schema text is read
    // afresh.
    runRaw(path, "PRAGMA user_version=2");
}

// Goes one step further back than makeVersion2() and puts a row in before opening, so that all
// migrations run in one go over real data.
void TestStoreOpen::olderFileIsMigratedKeepingItsRows()
{
    makeVersion2();
    const QString path = databasePath();
    // The first version of the file: no shipment journal yet.
    runRaw(path, "DROP TABLE TB_Ship_Journal");
    // The count at the end shows that the migration made this index again.
    runRaw(path, "DROP INDEX TB_Order_Object_logistics_id");
    runRaw(path, "INSERT INTO TB_Order_Object(bizOrderId,logistics_id) VALUES ('4001','SF1')");
    runRaw(path, "PRAGMA user_version=1");

    const std::unique_ptr<Store> store = openStore(m_folder);
    QCOMPARE(firstValue(*store, u"PRAGMA user_version"_s), QString::number(Store::schemaVersion));
    QCOMPARE(firstValue(*store, u"select count(*) from TB_Ship_Journal"_s), u"0"_s);
    QCOMPARE(firstValue(*store, u"select logistics_id from TB_Order_Object"_s), u"SF1"_s);
    QCOMPARE(firstValue(*store, u"select count(*) from sqlite_master where"
                                " name='TB_Order_Object_logistics_id'"_s),
             u"1"_s);
}

void TestStoreOpen::version2FileGetsKeysAndCaseBlindNames()
{
    // The reference comes from a new database in another folder. Comparing the statements, not
    // just the names, means a migrated file has to end up with the same indexes as a new one, down
    // to their text. Indexes SQLite makes by itself have a null sql and are left out.
    QStringList freshIndexes;
    {
        QTemporaryDir other;
        const std::unique_ptr<Store> fresh = openStore(other.path() + u'/');
        freshIndexes = allValues(*fresh, u"select sql from sqlite_master where type='index'"
                                         " and sql is not null order by name"_s);
    }
    makeVersion2();
    const QString path = databasePath();
    // Drives the identity counter to 7 before the row is deleted. The row that stays has uniqid 5,
    // so a migration that rebuilt the table and lost the counter would go on with 6, while one
    // that kept it gives 8.
    runRaw(path, "INSERT INTO TB_Order_Source(uniqid,nick,bizOrderId,addr,receiver_name,"
                 "receiver_mobile) VALUES (7,'Buyer01  ','2001','浙江省 杭州市 文三路1号','张三',"
                 "'+86 138 0000 0001')");
    runRaw(path, "DELETE FROM TB_Order_Source"); // the counter stays at 7
    runRaw(path, "INSERT INTO TB_Order_Source(uniqid,nick,bizOrderId,addr,receiver_name,"
                 "receiver_mobile) VALUES (5,'Buyer01  ','2001','浙江省 杭州市 文三路1号','张三',"
                 "'+86 138 0000 0001')");
    runRaw(path, "INSERT INTO TB_Order_Object(seller_nick,bizOrderId) VALUES ('Shop01','3001')");
    runRaw(path, "INSERT INTO _Account(ntype,UserName) VALUES (1,'Shop01 ')");
    const std::unique_ptr<Store> store = openStore(m_folder);
    QCOMPARE(firstValue(*store, u"PRAGMA user_version"_s), QString::number(Store::schemaVersion));
    // NOCASE folds the case of ASCII letters but does not ignore trailing blanks. Finding 'Buyer01
    // ' by 'BUYER01' therefore needs the stored blanks gone as well. The uniqid is still 5, so the
    // row kept its identity.
    QCOMPARE(firstValue(*store, u"select uniqid from TB_Order_Source where nick='BUYER01'"_s),
             u"5"_s);
    QCOMPARE(
        firstValue(*store, u"select count(*) from TB_Order_Object where seller_nick='shop01'"_s),
        u"1"_s);
    QCOMPARE(firstValue(*store, u"select count(*) from _Account where UserName='SHOP01'"_s),
             u"1"_s);
    // The row had an address and a mobile number, yet its keys are null after the migration:
    // filling them is left to FillMatchKeys().
    QCOMPARE(
        firstValue(*store, u"select count(*) from TB_Order_Source where match_mobile is null"_s),
        u"1"_s);
    QCOMPARE(allValues(*store, u"select sql from sqlite_master where type='index'"
                               " and sql is not null order by name"_s),
             freshIndexes);
    // The identity counter goes on from where it was.
    StoreQuery query(*store);
    // No uniqid is given, so the counter supplies it.
    query.AddSqlLine(u"insert into TB_Order_Source(nick) values ('buyer01')"_s);
    query.ExecuteStatement();
    QCOMPARE(firstValue(*store, u"select max(uniqid) from TB_Order_Source"_s), u"8"_s);
    // Reads the whole file and also compares the indexes with their tables, which would show a
    // mistake in rebuilding them.
    QCOMPARE(firstValue(*store, u"PRAGMA integrity_check"_s), u"ok"_s);
}

// Keyed before an address "name，mobile，street，postcode" gave its name: such rows are keyed
// again.
void TestStoreOpen::version4FileKeysRowsWithoutANameAgain()
{
    createDatabase();
    // Taken out here because a file of version 4 is older than the refund columns; makeVersion5()
    // then removes the rest, and the number is lowered to 4 once the rows are in.
    dropRefundColumns();
    makeVersion5();
    const QString path = databasePath();
    // This row has an empty match_name, and the name 张三 stuck to the front of its address key: the
    // old keying had not told the two apart.
    runRaw(path, "INSERT INTO TB_Order_Source(bizOrderId,addr,match_mobile,match_name,match_addr)"
                 " VALUES ('2001','张三，13800000001，浙江省 杭州市 文三路1号，310000',"
                 "'13800000001','','张三杭州文三路1号')");
    // The counterpart: its keys already hold a name, so the migration has to leave them as they
    // are.
    runRaw(path, "INSERT INTO TB_Order_Object(bizOrderId,addr,receiver_name,match_mobile,"
                 "match_name,match_addr) VALUES ('3001','李四，13800000002，，浙江省 杭州市"
                 " 文三路2号，310000','李四','13800000002','李四','杭州文三路2号')");
    runRaw(path, "PRAGMA user_version=4");

    const std::unique_ptr<Store> store = openStore(m_folder);
    QCOMPARE(firstValue(*store, u"PRAGMA user_version"_s), QString::number(Store::schemaVersion));
    // Only 2001 has lost its keys; 3001 is absent from the list because its match_mobile is still
    // set.
    QCOMPARE(allValues(*store, u"select bizOrderId from TB_Order_Source where match_mobile is null"
                               " union all select bizOrderId from TB_Order_Object"
                               " where match_mobile is null"_s),
             QStringList{u"2001"_s});
    // True means that the fill ran to its end. The key that read '张三杭州文三路1号' is then split into
    // the name 张三 and the address 杭州文三路1号.
    QVERIFY(FillMatchKeys(*store));
    QCOMPARE(firstValue(*store, u"select match_mobile||'|'||match_name||'|'||match_addr"
                                " from TB_Order_Source"_s),
             u"13800000001|张三|杭州文三路1号"_s);
}

// The fill drops the smart association's index while it keys many rows; whether it ends, is
// cancelled or is killed, the index is there again by the next opening at the latest.
void TestStoreOpen::keyFillLeavesTheKeysIndex_data()
{
    QTest::addColumn<int>("batchesBeforeCancel"); // -1: never cancelled
    QTest::addColumn<bool>("killedBeforeTheIndex");
    QTest::addColumn<int>("rowsKeyed");
    QTest::newRow("whole fill") << -1 << false << 5000;
    // The callback answers "go on" at its first call (0 < 1) and "stop" at its second (1 < 1);
    // 2000 of the 5000 rows are keyed by then and stay keyed.
    QTest::newRow("cancelled after a batch") << 1 << false << 2000;
    // The kill is played by dropping the index after the store has closed, which leaves the file
    // as a program killed before rebuilding it would.
    QTest::newRow("killed after the last batch") << -1 << true << 5000;
}

void TestStoreOpen::keyFillLeavesTheKeysIndex()
{
    QFETCH(int, batchesBeforeCancel);
    QFETCH(bool, killedBeforeTheIndex);
    QFETCH(int, rowsKeyed);
    createDatabase();
    // The counting query makes 5000 different rows without a loop in the test: row 12 gets the
    // order number b12, the address 文三路12号 and the mobile number 13800000012. The mobile numbers
    // keep their length through the zero padding.
    runRaw(databasePath(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n"
                           " WHERE i<5000) INSERT INTO TB_Order_Source(bizOrderId,addr,"
                           "receiver_name,receiver_mobile) SELECT 'b'||i,'浙江省 杭州市 文三路'||i"
                           "||'号','张三','138'||printf('%08d',i) FROM n");
    const QString indexCount = u"select count(*) from sqlite_master"
                               " where name='TB_Order_Source_match'"_s;
    {
        const std::unique_ptr<Store> store = openStore(m_folder);
        int batches = 0;
        // Returning true lets the fill go on. With -1 the first condition already decides, and the
        // counter is not touched.
        const bool whole = FillMatchKeys(*store, [&](int, int) {
            return batchesBeforeCancel < 0 || batches++ < batchesBeforeCancel;
        });
        QCOMPARE(whole, batchesBeforeCancel < 0);
        // Holds after a cancel too: the index has to be back when FillMatchKeys() returns, not
        // just at the next opening.
        QCOMPARE(firstValue(*store, indexCount), u"1"_s);
        QCOMPARE(firstValue(*store, u"select count(*) from TB_Order_Source"
                                    " where match_mobile is not null"_s),
                 QString::number(rowsKeyed));
    }
    if (killedBeforeTheIndex)
        runRaw(databasePath(), "DROP INDEX TB_Order_Source_match");
    // The first store was closed with its block, so this is a real second opening, the one that
    // has to restore a missing index.
    const std::unique_ptr<Store> store = openStore(m_folder);
    QCOMPARE(firstValue(*store, indexCount), u"1"_s);
    QCOMPARE(firstValue(*store, u"PRAGMA integrity_check"_s), u"ok"_s);
}

void TestStoreOpen::reopenedDatabaseKeepsItsRows()
{
    {
        const std::unique_ptr<Store> store = openStore(m_folder);
        StoreQuery query(*store);
        SetParameter(query, BoughtDaysBackParameter, u"15"_s);
        // The same query object served SetParameter() before, so its text is cleared before new
        // lines are gathered.
        query.ClearSql();
        query.AddSqlLine(u"Insert Into _Account(ntype,UserName,Password,remark)"_s);
        query.AddSqlLine(u"select 0,'buyer','x',''"_s);
        query.ExecuteStatement();
    }
    const std::unique_ptr<Store> store = openStore(m_folder);
    StoreQuery query(*store);
    QCOMPARE(GetParameter(query, BoughtDaysBackParameter), u"15"_s);
    QCOMPARE(firstValue(*store, u"select UserName from _Account"_s), u"buyer"_s);
    // Still 7: setting a value changed the existing row, and reopening added no second set of
    // defaults.
    QCOMPARE(firstValue(*store, u"select count(*) from _parameter"_s), u"7"_s);
}

// Every account stored before the day's run existed takes part in it.
void TestStoreOpen::version9FileTakesEveryAccountIntoTheDay()
{
    createDatabase();
    makeVersion9();
    const QString path = databasePath();
    // Goes in while the column in_day is absent, so the 1 read below can come only from the
    // migration.
    runRaw(path, "INSERT INTO _Account(ntype,UserName,Password,remark) VALUES (1,'seller','x','')");
    const std::unique_ptr<Store> store = openStore(m_folder);
    QCOMPARE(firstValue(*store, u"PRAGMA user_version"_s), QString::number(Store::schemaVersion));
    QCOMPARE(firstValue(*store, u"select in_day from _Account"_s), u"1"_s);
    QCOMPARE(firstValue(*store, u"PRAGMA integrity_check"_s), u"ok"_s);
}

// The refund states come with the lists' next download; the purchase lookups hold them.
void TestStoreOpen::version5FileGetsTheRefundColumns()
{
    createDatabase();
    dropRefundColumns();
    makeVersion5();
    const QString path = databasePath();
    // An order stored before the column existed; its refund state has to come out null, not as
    // some made-up state.
    runRaw(path, "INSERT INTO TB_Order_Object(bizOrderId) VALUES ('3001')");
    runRaw(path, "PRAGMA user_version=5");

    const std::unique_ptr<Store> store = openStore(m_folder);
    QCOMPARE(firstValue(*store, u"PRAGMA user_version"_s), QString::number(Store::schemaVersion));
    QCOMPARE(firstValue(*store, u"select bizOrderId from TB_Order_Object"
                                " where refund_state is null"_s),
             u"3001"_s);
    // The ending of the stored statement shows that refund_state is in the index and stands right
    // after trade_status. The match index is looked at separately because more columns follow
    // there.
    for (const QString &index : {u"TB_Order_Source_addr"_s, u"TB_Order_Source_bizOrderId_fk"_s,
                                 u"TB_Order_Source_receiver"_s})
        QVERIFY(firstValue(*store, u"select sql from sqlite_master where name='"_s + index + u"'"_s)
                    .endsWith(u"trade_status, refund_state)"_s));
    QVERIFY(
        firstValue(*store, u"select sql from sqlite_master where name='TB_Order_Source_match'"_s)
            .endsWith(u"trade_status, refund_state, bizOrderId, nick, real_price)"_s));
    QCOMPARE(firstValue(*store, u"PRAGMA integrity_check"_s), u"ok"_s);
}

void TestStoreOpen::eachProgramFolderHasItsOwnFile()
{
    QTemporaryDir secondDir;
    QVERIFY(secondDir.isValid());
    const std::unique_ptr<Store> first = openStore(m_folder);
    // This folder is given without a closing slash, while m_folder has one; both have to lead to
    // TBData inside the folder.
    const std::unique_ptr<Store> second = openStore(secondDir.path());
    QCOMPARE(second->filePath(), secondDir.filePath(u"TBData/TBDataQZ.db"_s));

    StoreQuery firstQuery(*first);
    StoreQuery secondQuery(*second);
    SetParameter(firstQuery, SoldDaysBackParameter, u"3"_s);
    QCOMPARE(GetParameter(firstQuery, SoldDaysBackParameter), u"3"_s);
    // Still the default of 7 although the first file now holds 3, with both stores open at once.
    QCOMPARE(GetParameter(secondQuery, SoldDaysBackParameter), u"7"_s);
}

void TestStoreOpen::workingFolderDoesNotMatter()
{
    QTemporaryDir workingDir;
    QVERIFY(workingDir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workingDir.path()));
    // The working folder belongs to the whole process, so it is put back however the test ends.
    // The guard is declared after workingDir and therefore runs before that folder is removed;
    // some systems do not remove a folder that is in use as the working one.
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });

    const std::unique_ptr<Store> store = openStore(m_folder);
    QVERIFY(QFile::exists(m_folder + u"TBData/TBDataQZ.db"_s));
    QVERIFY(!QDir(workingDir.path()).exists(u"TBData"_s));
}

void TestStoreOpen::databaseFilesArePrivate_data()
{
    QTest::addColumn<bool>("madeByOlderProgram");
    QTest::newRow("new database") << false;
    QTest::newRow("database left open to everyone by an older program") << true;
}

void TestStoreOpen::databaseFilesArePrivate()
{
#ifdef Q_OS_WIN
    QSKIP("the user's profile keeps files private on Windows");
#endif
    QFETCH(bool, madeByOlderProgram);
    const QString folder = m_folder + u"TBData"_s;
    if (madeByOlderProgram) {
        createDatabase();
        // Everyone may read: 0644 for the file, and 0755 for the folder once the execute bits are
        // added. Opening has to tighten both, not just create new files privately.
        const QFile::Permissions readable =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(databasePath(), readable));
        QVERIFY(QFile::setPermissions(folder, readable | QFile::ExeOwner | QFile::ExeGroup |
                                                  QFile::ExeOther));
    }

    const std::unique_ptr<Store> store = openStore(m_folder);
    StoreQuery query(*store);
    // A write, because a freshly opened database need not have its log and shared-memory files
    // yet. The store stays open through the checks, as SQLite removes both files when the last
    // connection closes.
    query.AddSqlLine(u"Update _parameter set ParaValue='1' where NM=30"_s);
    query.ExecuteStatement();
    QCOMPARE(ModeOf(folder), privateFolderMode);
    // The log and the shared-memory file exist once the open store has written.
    for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s}) {
        QVERIFY2(QFile::exists(databasePath() + suffix), qPrintable(suffix));
        QCOMPARE(ModeOf(databasePath() + suffix), privateFileMode);
    }
}

void TestStoreOpen::verifyOpenFails(const QString &expectedFragment) const
{
    // Only an AppError is expected; another exception passes through and fails the test.
    try {
        const std::unique_ptr<Store> store = openStore(m_folder);
        QFAIL("the store opened");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(databasePath())),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(expectedFragment), qPrintable(error.message()));
    }
}

void TestStoreOpen::unusableFileIsRefusedAndLeftAsItWas_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expectedFragment");

    QTest::newRow("text file") << u"text"_s << u"file is not a database"_s;
    // To SQLite a file of 0 bytes is a valid database without tables, so the refusal names the
    // first missing table and does not call the file foreign.
    QTest::newRow("empty file") << u"empty"_s << u"缺少数据表 _Account"_s;
    // Needs the marker of an unclean end: after a clean one the same damage would be found only
    // later.
    QTest::newRow("damaged page after an end that was not clean") << u"page"_s << u"文件已损坏"_s;
    QTest::newRow("table missing") << u"drop"_s << u"缺少数据表 TB_Logistics"_s;
    QTest::newRow("newer program's file") << u"version"_s << u"较新版本"_s;
}

void TestStoreOpen::unusableFileIsRefusedAndLeftAsItWas()
{
    QFETCH(QString, damage);
    QFETCH(QString, expectedFragment);

    createDatabase();
    const QString path = databasePath();
    if (damage == u"text") {
        // 22 bytes 300 times make 6600, longer than one 4096-byte page, and the start is not an
        // SQLite header.
        writeFile(path, QByteArray("order number,address\r\n").repeated(300));
    } else if (damage == u"empty") {
        QVERIFY(QFile::resize(path, 0));
    } else if (damage == u"page") {
        // The damage comes first and the marker after it. The marker counts by being there, so an
        // empty file is enough.
        damageAPage();
        // A program that had the file open is gone without closing it.
        writeFile(Store::openMarkerPath(path), QByteArray());
    } else if (damage == u"drop") {
        runRaw(path, "DROP TABLE TB_Logistics");
    } else if (damage == u"version") {
        runRaw(path, "PRAGMA user_version=99");
    }
    // Read after the damage is done and before the opening, so the comparison covers just what the
    // refused opening did.
    const QByteArray before = fileBytes(path);

    verifyOpenFails(expectedFragment);
    QCOMPARE(fileBytes(path), before);
}

void TestStoreOpen::damageAPage() const
{
    const QString path = databasePath();
    // Enough rows for many pages, then a page of rows near the end overwritten.
    runRaw(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000)"
                 " INSERT INTO TB_Order_Object(addr) SELECT 'address ' || i FROM n");
    // Overwrites the third page from the end and nothing else: a file of 25 pages has 102400
    // bytes, and writing starts at 90112, the beginning of page 23. This needs the file's page
    // size to be 4096 too. The first page, with the header and the schema, stays whole, so the
    // file can still be opened and the damage shows only when its pages are read.
    const qint64 pageSize = 4096;
    writeFile(path, QByteArray(pageSize, '\x55'), QFileInfo(path).size() - 3 * pageSize);
}

void TestStoreOpen::openMarkerTellsAnEndThatWasNotClean()
{
    // The marker has to be there for as long as the store lives and go when the store is
    // destroyed; the inner block sets that moment.
    const QString marker = Store::openMarkerPath(databasePath());
    {
        const std::unique_ptr<Store> store = openStore(m_folder);
        QVERIFY(QFileInfo::exists(marker));
    }
    QVERIFY(!QFileInfo::exists(marker));
}

void TestStoreOpen::checkAfterACleanEndComesLater_data()
{
    QTest::addColumn<bool>("inBackground"); // else the first write runs it
    QTest::newRow("beside the program") << true;
    QTest::newRow("before the first write") << false;
}

// After a clean end the file is opened without reading it whole; its check comes later, and a
// write waits for it.
void TestStoreOpen::checkAfterACleanEndComesLater()
{
    QFETCH(bool, inBackground);
    // Creates and closes the file, so the opening that follows finds a clean end.
    createDatabase();
    const std::unique_ptr<Store> store = openStore(m_folder);
    // Waits for the check to be over, so the write below comes after a finished check. In the
    // other case the write comes first and has to run the check itself.
    if (inBackground)
        QVERIFY(checkedBeside(*store).passed());
    StoreQuery query(*store);
    query.AddSqlLine(u"Update _parameter set ParaValue='1' where NM=30"_s);
    query.ExecuteStatement();
    QCOMPARE(firstValue(*store, u"select ParaValue from _parameter where NM=30"_s), u"1"_s);
    if (!inBackground) // the write had it run: the check says so when asked for
        QVERIFY(checkedBeside(*store).passed());
}

void TestStoreOpen::damageFoundLaterKeepsEveryWriteOut_data()
{
    // Both tests take the same two ways of running the check, so a row added there reaches this
    // test as well.
    checkAfterACleanEndComesLater_data();
}

// A file damaged after a clean end (by the disk, another program, a copy) opens, but takes no
// write: the write fails with the damage, the file stays as it was, and the next opening refuses
// it at once.
void TestStoreOpen::damageFoundLaterKeepsEveryWriteOut()
{
    QFETCH(bool, inBackground);
    createDatabase();
    // Done with SQLite alone after the store has closed, so no marker is left and the file looks
    // like one that ended cleanly.
    damageAPage();
    const QString path = databasePath();
    const QByteArray before = fileBytes(path);
    {
        // Opening has to succeed here in spite of the damage, since the whole file is not read
        // yet.
        const std::unique_ptr<Store> store = openStore(m_folder);
        if (inBackground) {
            const StoreCheckResult result = checkedBeside(*store);
            QVERIFY(!result.passed());
            QVERIFY2(result.damage().startsWith(u"文件已损坏: "_s), qPrintable(result.damage()));
        }
        StoreQuery query(*store);
        query.AddSqlLine(u"Update _parameter set ParaValue='1' where NM=30"_s);
        try {
            query.ExecuteStatement();
            QFAIL("the damaged file took a write");
        } catch (const AppError &error) {
            QVERIFY2(error.message().startsWith(u"文件已损坏: "_s), qPrintable(error.message()));
        }
    }
    // Compared after the store has closed, so changes that closing might bring into the main file
    // would show too.
    QCOMPARE(fileBytes(path), before);
    // The marker outlives an orderly close when damage was found. That is what makes the opening
    // below check at once and refuse, instead of putting the check off again.
    QVERIFY(QFileInfo::exists(Store::openMarkerPath(path)));
    verifyOpenFails(u"文件已损坏"_s);
}

void TestStoreOpen::readOnlyFolderIsRefused()
{
    createDatabase();
    // The database is created and read before the folder is locked; reading stays possible
    // afterwards, writing does not.
    const QByteArray before = fileBytes(databasePath());
    const ReadOnlyPath readOnly(m_folder + u"TBData"_s);
    // A superuser, for one, may write in spite of the permissions, and then there is nothing to
    // test.
    if (!readOnly.isEffective())
        QSKIP("this platform gives no way to make a folder unwritable");

    // SQLite's own words do not say what is wrong, so the message has to name the folder that
    // cannot be written as well.
    verifyOpenFails(u"unable to open database file (文件夹 %1 不可写)"_s.arg(
        QDir::toNativeSeparators(m_folder + u"TBData"_s)));
    QCOMPARE(fileBytes(databasePath()), before);
}

void TestStoreOpen::readOnlyFileIsRefused()
{
    // Here the folder stays writable and just the file is locked, so the refusal has to speak of a
    // read-only file, not of the folder.
    createDatabase();
    const QByteArray before = fileBytes(databasePath());
    const ReadOnlyPath readOnly(databasePath());
    if (!readOnly.isEffective())
        QSKIP("this platform gives no way to make a file unwritable");

    verifyOpenFails(u"只读"_s);
    QCOMPARE(fileBytes(databasePath()), before);
}

void TestStoreOpen::unwritableProgramFolderIsRefused()
{
    // The database is not created first: TBData must be missing, so that making it is the step
    // that fails. The refusal still has to name the path the file would have had.
    const ReadOnlyPath readOnly(m_dir->path());
    if (!readOnly.isEffective())
        QSKIP("this platform gives no way to make a folder unwritable");

    verifyOpenFails(u"无法创建文件夹"_s);
    QVERIFY(!QFile::exists(databasePath()));
}

// Runs without a GUI but with a core application, whose event loop the wait in checkedBeside()
// depends on.
QTEST_GUILESS_MAIN(TestStoreOpen)
#include "tst_storeopen.moc"
