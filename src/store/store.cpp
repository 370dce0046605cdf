#include "store/store.h"

#include "store/parameters.h"
#include "store/platform/privatefiles.h"
#include "store/sqltext.h"
#include "store/startercouriers.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/apperror.h"
#include "textutil/keymaterial.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

const QStringList requiredTables{u"_Account"_s, u"_parameter"_s, u"TB_Order_Source"_s,
                                 u"TB_Order_Object"_s, u"TB_Logistics"_s};

// Date-times are text in one fixed form, so that between and order by compare them correctly.
QString dateTimeColumn(const QString &name)
{
    return name + u" TEXT CHECK ("_s + name + u" IS NULL OR "_s + name +
           u" GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]')"_s;
}

// An order table without its closing bracket; `nameCollation` follows the two member-name columns.
QString orderTable(const QString &table, const QString &nameCollation)
{
    return u"CREATE TABLE "_s + table +
           u" (uniqid INTEGER PRIMARY KEY AUTOINCREMENT, doctype INTEGER, nick TEXT"_s +
           nameCollation + u", trade_status INTEGER, bizOrderId TEXT, bizOrderId_fk TEXT, "_s +
           dateTimeColumn(u"dealtime"_s) +
           u", real_price DECIMAL(19,4), post_fee DECIMAL(19,4), "_s +
           dateTimeColumn(u"consign_time"_s) +
           u", logistics_type TEXT, logistics_company TEXT, logistics_id TEXT, addr TEXT,"
           " seller_nick TEXT"_s +
           nameCollation + u", receiver_name TEXT, receiver_mobile TEXT, receiver_phone TEXT"_s;
}

QString associationColumns()
{
    return u"bizOrderId_fk, logistics_type, logistics_company, logistics_id)"_s;
}

// The indexes of the order tables, as each version made them; a table that is rebuilt gets them
// again.
QStringList sourceIndexes()
{
    return {
        // The list refresh and the download's delete select one account's rows of a date range.
        u"CREATE INDEX TB_Order_Source_nick ON TB_Order_Source (nick, dealtime)"_s,
        // The association modes look bought orders up by these columns. Each index also holds
        // the four columns the sold list shows from the match, so the join reads no table rows:
        // a fifth faster on 100,000 orders a side, for a tenth more file.
        u"CREATE INDEX TB_Order_Source_addr ON TB_Order_Source (addr, "_s + associationColumns(),
        u"CREATE INDEX TB_Order_Source_bizOrderId_fk ON TB_Order_Source ("_s + associationColumns(),
        u"CREATE INDEX TB_Order_Source_receiver ON TB_Order_Source"
        " (receiver_name, receiver_mobile, receiver_phone, "_s +
            associationColumns(),
    };
}

QStringList objectIndexes()
{
    return {
        u"CREATE INDEX TB_Order_Object_seller_nick ON TB_Order_Object (seller_nick, dealtime)"_s,
        // A confirmed shipment updates the sold orders of one order number.
        u"CREATE INDEX TB_Order_Object_bizOrderId ON TB_Order_Object (bizOrderId)"_s,
    };
}

// A waybill already used by another sold order is looked up before shipping.
QString objectWaybillIndex()
{
    return u"CREATE INDEX TB_Order_Object_logistics_id ON TB_Order_Object"
           " (logistics_id, bizOrderId)"_s;
}

QStringList schemaStatements()
{
    QStringList statements{
        u"CREATE TABLE _Account (uniqid INTEGER PRIMARY KEY AUTOINCREMENT, ntype INTEGER,"
        " UserName TEXT, Password TEXT, remark TEXT)"_s,
        u"CREATE TABLE _parameter (NM INTEGER PRIMARY KEY, ParaValue TEXT)"_s,
        orderTable(u"TB_Order_Source"_s, QString()) + u')',
        orderTable(u"TB_Order_Object"_s, QString()) + u')',
        u"CREATE TABLE TB_Logistics (Company_ID TEXT, company_name TEXT, ButtonID TEXT)"_s,
    };
    statements << sourceIndexes() << objectIndexes();
    statements << u"CREATE INDEX TB_Logistics_company_name ON TB_Logistics (company_name)"_s;
    return statements;
}

// The columns of the keys the smart association compares (textutil/matchkeys.h); NULL until
// they are computed.
const QStringList matchKeyColumns{u"match_mobile"_s, u"match_name"_s, u"match_addr"_s};

QStringList addMatchKeyColumns(const QString &table)
{
    QStringList statements;
    for (const QString &column : matchKeyColumns)
        statements << u"ALTER TABLE "_s + table + u" ADD COLUMN "_s + column + u" TEXT"_s;
    return statements;
}

// SQLite cannot change the collation of a column in place: the table is made anew under another
// name, filled, and takes the old one's name, its identity counter and its indexes.
QString draftOf(const QString &table)
{
    return table + u"_rebuilt"_s;
}

// `createDraft` makes the new table under the name draftOf(table).
QStringList rebuildTable(const QString &table, const QString &createDraft,
                         const QStringList &indexes)
{
    const QString draft = draftOf(table);
    QStringList statements{
        createDraft,
        u"INSERT INTO "_s + draft + u" SELECT * FROM "_s + table,
        u"DELETE FROM sqlite_sequence WHERE name='"_s + draft + u"'"_s,
        u"INSERT INTO sqlite_sequence(name,seq) SELECT '"_s + draft +
            u"',seq FROM sqlite_sequence WHERE name='"_s + table + u"'"_s,
        u"DROP TABLE "_s + table,
        u"ALTER TABLE "_s + draft + u" RENAME TO "_s + table,
    };
    return statements + indexes;
}

QString orderTableWithKeys(const QString &table)
{
    QString create = orderTable(table, u" COLLATE NOCASE"_s);
    for (const QString &column : matchKeyColumns)
        create += u", "_s + column + u" TEXT"_s;
    return create + u')';
}

// Version 3: the match keys of every order, and member names compared without regard to case and
// trailing blanks.
QStringList version3Statements()
{
    QStringList statements =
        addMatchKeyColumns(u"TB_Order_Source"_s) + addMatchKeyColumns(u"TB_Order_Object"_s);
    // Trailing blanks are dropped from the stored names, and the program writes and compares
    // names without them.
    statements << u"UPDATE TB_Order_Source SET nick=rtrim(nick) WHERE nick<>rtrim(nick)"_s
               << u"UPDATE TB_Order_Object SET seller_nick=rtrim(seller_nick)"
                  " WHERE seller_nick<>rtrim(seller_nick)"_s
               << u"UPDATE _Account SET UserName=rtrim(UserName) WHERE UserName<>rtrim(UserName)"_s;
    // SQLite only, from here to the match key indexes.
    statements << rebuildTable(u"TB_Order_Source"_s,
                               orderTableWithKeys(draftOf(u"TB_Order_Source"_s)), sourceIndexes())
               << rebuildTable(u"TB_Order_Object"_s,
                               orderTableWithKeys(draftOf(u"TB_Order_Object"_s)),
                               objectIndexes() << objectWaybillIndex())
               << rebuildTable(u"_Account"_s,
                               u"CREATE TABLE "_s + draftOf(u"_Account"_s) +
                                   u" (uniqid INTEGER PRIMARY KEY AUTOINCREMENT, ntype INTEGER,"
                                   " UserName TEXT COLLATE NOCASE, Password TEXT, remark TEXT)"_s,
                               {});
    // The smart association looks bought orders up by mobile within the list's date range; the
    // index holds what it compares, so the join reads no table rows.
    statements << u"CREATE INDEX TB_Order_Source_match ON TB_Order_Source (match_mobile,"
                  " dealtime, match_name, match_addr, "_s +
                      associationColumns();
    return statements;
}

// Statements that bring a file of the version before to the version after. A file is migrated on
// opening, after every check, in one transaction with its new version number.
struct Migration
{
    int toVersion;
    QStringList statements;
};

const QList<Migration> &migrations()
{
    static const QList<Migration> all{
        {2,
         {
             // Every attempt to ship an order: written before the consign form is posted, so
             // that a shipment whose outcome was never recorded is found again after a crash.
             u"CREATE TABLE TB_Ship_Journal (uniqid INTEGER PRIMARY KEY AUTOINCREMENT,"
             " bizOrderId TEXT, seller_nick TEXT, ship_kind TEXT, logistics_type TEXT,"
             " logistics_company TEXT, logistics_id TEXT, "_s +
                 dateTimeColumn(u"posted_time"_s) + u", state TEXT, reason TEXT, "_s +
                 dateTimeColumn(u"settled_time"_s) + u")"_s,
             u"CREATE INDEX TB_Ship_Journal_bizOrderId ON TB_Ship_Journal (bizOrderId, state)"_s,
             u"CREATE INDEX TB_Ship_Journal_state ON TB_Ship_Journal (state, seller_nick)"_s,
             objectWaybillIndex(),
         }},
        {3, version3Statements()},
    };
    return all;
}

// The settings rows with the windows' own defaults: no association, no account chosen, shipping
// errors not ignored, a week back in both panes.
const QList<std::pair<int, QString>> defaultParameters{
    {AssociationModeParameter, u"0"_s},    {LastBuyAccountParameter, QString()},
    {LastSellAccountParameter, QString()}, {IgnoreShippingErrorsParameter, u"0"_s},
    {BoughtDaysBackParameter, u"7"_s},     {SoldDaysBackParameter, u"7"_s},
};

void execute(StoreQuery &query, const QString &sql)
{
    query.ClearSql();
    query.AddSqlLine(sql);
    query.ExecuteStatement();
}

QStringList firstColumn(StoreQuery &query, const QString &sql)
{
    query.ClearSql();
    query.AddSqlLine(sql);
    query.OpenQuery();
    QStringList values;
    for (; !query.AtEnd(); query.NextRow())
        values.append(query.FieldAt(0).text());
    query.CloseQuery();
    return values;
}

// getdate(): the local time as "yyyy-mm-dd hh:nn:ss".
void getdate(sqlite3_context *context, int, sqlite3_value **)
{
    const QByteArray now = DateTimeText(QDateTime::currentDateTime()).toUtf8();
    auto *copy = static_cast<char *>(sqlite3_malloc(static_cast<int>(now.size())));
    if (!copy) {
        sqlite3_result_error_nomem(context);
        return;
    }
    std::memcpy(copy, now.constData(), static_cast<size_t>(now.size()));
    sqlite3_result_text(context, copy, static_cast<int>(now.size()), sqlite3_free);
}

// The folder and the file lose all access for other users before the file is opened; SQLite
// gives the log and the shared-memory file the database file's own mode.
void keepDatabasePrivate(const QString &filePath)
{
    KeepPrivate(QFileInfo(filePath).absolutePath());
    for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s})
        KeepPrivate(filePath + suffix);
}

} // namespace

Store::Store(sqlite3 *db, QString filePath)
    : m_db(db)
    , m_filePath(std::move(filePath))
{}

Store::~Store()
{
    sqlite3_close_v2(m_db);
}

QString Store::databasePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(u"TBData/TBDataQZ.db"_s);
}

std::unique_ptr<Store> Store::open(const QString &dataFolder, const KeyMaterial &keys)
{
    const QString filePath = databasePath(dataFolder);
    // SQLite takes no password: the store's password is built as always and goes no further.
    static_cast<void>(keys.DatabasePassword());
    try {
        if (!QFileInfo::exists(filePath))
            createDatabaseFile(filePath);
        keepDatabasePrivate(filePath);
        std::unique_ptr<Store> store = connect(filePath, SQLITE_OPEN_READWRITE);
        store->checkAndConfigure();
        return store;
    } catch (const AppError &error) {
        // SQLite needs to write its log beside the file; its own message does not say so.
        const QFileInfo folder(QFileInfo(filePath).absolutePath());
        const QString hint =
            folder.isDir() && !folder.isWritable()
                ? u" (文件夹 %1 不可写)"_s.arg(QDir::toNativeSeparators(folder.absoluteFilePath()))
                : QString();
        throw AppError(u"无法打开数据库文件 %1: %2%3"_s.arg(QDir::toNativeSeparators(filePath),
                                                            error.message(), hint));
    }
}

std::unique_ptr<Store> Store::connect(const QString &filePath, int openFlags)
{
    sqlite3 *db = nullptr;
    // Only the main thread uses the connection, so SQLite need not lock it for every call.
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db,
                                   openFlags | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<Store> store(new Store(db, filePath));
    if (rc != SQLITE_OK)
        throw AppError(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    // SQLite opens a write-protected file for reading only instead of failing.
    if (sqlite3_db_readonly(db, "main") == 1)
        throw AppError(u"文件是只读的"_s);
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_create_function_v2(db, "getdate", 0, SQLITE_UTF8, nullptr, getdate, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(db)));
    return store;
}

// Builds the new file under a draft name and renames it into place only when complete, so that
// a failure never leaves a half-made database behind to be taken for a damaged one.
void Store::createDatabaseFile(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw AppError(u"无法创建文件夹 %1"_s.arg(QDir::toNativeSeparators(folder)));
    const QString draftPath = filePath + u".new"_s;
    const auto removeDraft = [&draftPath] {
        QFile::remove(draftPath);
        QFile::remove(draftPath + u"-journal"_s);
    };
    removeDraft();
    auto draftGuard = qScopeGuard(removeDraft);
    {
        const std::unique_ptr<Store> draft =
            connect(draftPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        StoreQuery query(*draft);
        execute(query, u"BEGIN"_s);
        for (const QString &statement : schemaStatements())
            execute(query, statement);
        for (const Migration &migration : migrations()) {
            for (const QString &statement : migration.statements)
                execute(query, statement);
        }
        for (const auto &[key, value] : defaultParameters)
            execute(query, u"Insert Into _parameter(NM,ParaValue) select %1,'%2'"_s.arg(
                               QString::number(key), SqlQuote(value)));
        for (const StarterCourier &courier : StarterCouriers())
            execute(
                query,
                u"Insert Into TB_Logistics(Company_ID,company_name,ButtonID) select '%1','%2','%3'"_s
                    .arg(SqlQuote(courier.companyId), SqlQuote(courier.companyName),
                         SqlQuote(courier.buttonId)));
        execute(query, u"PRAGMA user_version=%1"_s.arg(schemaVersion));
        execute(query, u"COMMIT"_s);
    }
    QFile draftFile(draftPath);
    if (!draftFile.rename(filePath))
        throw AppError(draftFile.errorString());
    draftGuard.dismiss();
}

// Nothing here writes before the checks have passed, so a file that fails them is left as it was.
void Store::checkAndConfigure()
{
    StoreQuery query(*this);
    const QStringList problems = firstColumn(query, u"PRAGMA quick_check"_s);
    if (problems != QStringList{u"ok"_s})
        throw AppError(u"文件已损坏: "_s + problems.mid(0, 5).join(u"; "_s));

    const int version = firstColumn(query, u"PRAGMA user_version"_s).value(0).toInt();
    if (version > schemaVersion)
        throw AppError(u"文件由较新版本的程序创建 (数据库版本 %1，本程序为 %2)"_s.arg(version).arg(
            schemaVersion));

    QStringList tables;
    for (const QString &table :
         firstColumn(query, u"select name from sqlite_master where type='table'"_s))
        tables.append(table.toLower());
    QStringList missing;
    for (const QString &table : requiredTables)
        if (!tables.contains(table.toLower()))
            missing.append(table);
    if (!missing.isEmpty())
        throw AppError(u"缺少数据表 "_s + missing.join(u", "_s));

    // WAL with synchronous=FULL: every commit reaches the disk before the statement returns, and
    // a crash or power loss at any moment leaves the file whole.
    const QString journalMode = firstColumn(query, u"PRAGMA journal_mode=WAL"_s).value(0);
    if (journalMode.compare(u"wal"_s, Qt::CaseInsensitive) != 0)
        throw AppError(u"无法使用 WAL 日志模式 (%1)"_s.arg(journalMode));
    execute(query, u"PRAGMA synchronous=FULL"_s);
    migrate(version);
    // Refreshing the sold list joins most of the file; with a cache that holds it, a second
    // refresh reads nothing from the file.
    execute(query, u"PRAGMA cache_size=-%1"_s.arg(pageCacheKiB));
}

void Store::migrate(int fromVersion)
{
    if (fromVersion >= schemaVersion)
        return;
    StoreTransaction transaction(*this);
    StoreQuery query(*this);
    for (const Migration &migration : migrations()) {
        if (migration.toVersion <= fromVersion)
            continue;
        for (const QString &statement : migration.statements)
            execute(query, statement);
    }
    execute(query, u"PRAGMA user_version=%1"_s.arg(schemaVersion));
    transaction.commit();
}
