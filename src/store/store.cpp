#include "store/store.h"

#include "store/logisticscompanies.h"
#include "store/parameters.h"
#include "store/platform/privatefiles.h"
#include "store/serverquery.h"
#include "store/sqldialect.h"
#include "store/sqlitequery.h"
#include "store/sqltext.h"
#include "store/startercouriers.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/apperror.h"
#include "textutil/courierrules.h"
#include "textutil/keymaterial.h"
#include "textutil/matchkeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTimeZone>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Held while a program checks, creates or migrates the schema on a server.
constexpr qint64 schemaLockKey = 0x646f72726b;

const QStringList requiredTables{u"_Account"_s, u"_parameter"_s, u"TB_Order_Source"_s,
                                 u"TB_Order_Object"_s, u"TB_Logistics"_s};

// An order table without its closing bracket; `nameCollation` follows the two member-name columns.
QString orderTable(StoreBackend backend, const QString &table, const QString &nameCollation)
{
    return u"CREATE TABLE "_s + table + u" (uniqid "_s + DialectOf(backend).autoKey +
           u", doctype INTEGER, nick TEXT"_s + nameCollation +
           u", trade_status INTEGER, bizOrderId TEXT, bizOrderId_fk TEXT, "_s +
           DateTimeColumn(backend, u"dealtime"_s) +
           u", real_price DECIMAL(19,4), post_fee DECIMAL(19,4), "_s +
           DateTimeColumn(backend, u"consign_time"_s) +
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

QStringList schemaStatements(StoreBackend backend)
{
    QStringList statements{
        u"CREATE TABLE _Account (uniqid "_s + DialectOf(backend).autoKey +
            u", ntype INTEGER, UserName TEXT, Password TEXT, remark TEXT)"_s,
        u"CREATE TABLE _parameter (NM INTEGER PRIMARY KEY, ParaValue TEXT)"_s,
        orderTable(backend, u"TB_Order_Source"_s, QString()) + u')',
        orderTable(backend, u"TB_Order_Object"_s, QString()) + u')',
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
    QString create = orderTable(StoreBackend::Sqlite, table, u" COLLATE NOCASE"_s);
    for (const QString &column : matchKeyColumns)
        create += u", "_s + column + u" TEXT"_s;
    return create + u')';
}

// What the purchase lookups hold beside their keys: the four columns the sold list shows from the
// match, and whether the purchase still sends its parcel.
QString purchaseColumns()
{
    return u"bizOrderId_fk, logistics_type, logistics_company, logistics_id, trade_status,"
           " refund_state)"_s;
}

} // namespace

// The smart association looks bought orders up by mobile within the list's date range; the
// index holds what it compares and what the sold list reads of a purchase, the purchase's own
// number, account and amount among it, so the join reads no table rows. (The other lookups leave
// those to the table: each column they hold costs every purchase stored.)
QString MatchKeyIndexStatement()
{
    return u"CREATE INDEX IF NOT EXISTS TB_Order_Source_match ON TB_Order_Source (match_mobile,"
           " dealtime, match_name, match_addr, bizOrderId_fk, logistics_type, logistics_company,"
           " logistics_id, trade_status, refund_state, bizOrderId, nick, real_price)"_s;
}

namespace {

// What the server lacks of SQLite's functions, so that the statements are the same on both.
// getdate() reads the session's time zone, which is set to the program's own on connecting.
const QStringList serverFunctions{
    u"CREATE FUNCTION getdate() RETURNS text LANGUAGE sql STABLE"
    " AS $$select to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')$$"_s,
    u"CREATE FUNCTION instr(text, text) RETURNS integer LANGUAGE sql IMMUTABLE"
    " AS $$select strpos($1, $2)$$"_s,
    u"CREATE TABLE _schema_version (version INTEGER NOT NULL)"_s,
};

// One step from the version before to `toVersion`. A store is migrated on opening, after every
// check, in one transaction with its new version number. Where the engines need different text
// for a step (rebuilding a table, say), the step carries each engine's own list.
struct Migration
{
    int toVersion;
    QStringList statements; // run on both engines, first
    QStringList sqliteOnly;
    QStringList postgresqlOnly;
    // Rows the statements cannot compute, written after them.
    void (*fill)(StoreQuery &) = nullptr;

    [[nodiscard]] QStringList statementsFor(StoreBackend backend) const
    {
        return statements + (backend == StoreBackend::Postgresql ? postgresqlOnly : sqliteOnly);
    }
};

// Version 3: the match keys of every order, and member names compared without regard to case and
// trailing blanks.
Migration version3()
{
    const QString matchKeyIndexOfVersion3 =
        u"CREATE INDEX TB_Order_Source_match ON TB_Order_Source (match_mobile, dealtime,"
        " match_name, match_addr, "_s +
        associationColumns();
    Migration step{3, {}, {}, {}};
    step.statements =
        addMatchKeyColumns(u"TB_Order_Source"_s) + addMatchKeyColumns(u"TB_Order_Object"_s);
    // Trailing blanks are dropped from the stored names, and the program writes and compares
    // names without them.
    step.statements
        << u"UPDATE TB_Order_Source SET nick=rtrim(nick) WHERE nick<>rtrim(nick)"_s
        << u"UPDATE TB_Order_Object SET seller_nick=rtrim(seller_nick)"
           " WHERE seller_nick<>rtrim(seller_nick)"_s
        << u"UPDATE _Account SET UserName=rtrim(UserName) WHERE UserName<>rtrim(UserName)"_s;
    step.sqliteOnly
        << rebuildTable(u"TB_Order_Source"_s, orderTableWithKeys(draftOf(u"TB_Order_Source"_s)),
                        sourceIndexes())
        << rebuildTable(u"TB_Order_Object"_s, orderTableWithKeys(draftOf(u"TB_Order_Object"_s)),
                        objectIndexes() << objectWaybillIndex())
        << rebuildTable(u"_Account"_s,
                        u"CREATE TABLE "_s + draftOf(u"_Account"_s) +
                            u" (uniqid INTEGER PRIMARY KEY AUTOINCREMENT, ntype INTEGER,"
                            " UserName TEXT COLLATE NOCASE, Password TEXT, remark TEXT)"_s,
                        {})
        << matchKeyIndexOfVersion3;
    // The server changes a column's collation in place; a nondeterministic collation compares
    // without regard to case, as SQLite's NOCASE does.
    step.postgresqlOnly
        << u"CREATE COLLATION IF NOT EXISTS nocase"
           " (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"_s
        << u"ALTER TABLE TB_Order_Source ALTER COLUMN nick TYPE TEXT COLLATE nocase"_s
        << u"ALTER TABLE TB_Order_Object ALTER COLUMN seller_nick TYPE TEXT COLLATE nocase"_s
        << u"ALTER TABLE _Account ALTER COLUMN UserName TYPE TEXT COLLATE nocase"_s
        << matchKeyIndexOfVersion3;
    return step;
}

// Version 6: the refund state each list shows beside an order's status, NULL for none. The
// association modes pass over purchases that were refunded or closed: their status and refund join
// the columns the bought orders' lookup indexes hold, so that the join still reads no table rows.
Migration refundStep()
{
    Migration step{6, {}, {}, {}};
    step.statements << u"ALTER TABLE TB_Order_Source ADD COLUMN refund_state TEXT"_s
                    << u"ALTER TABLE TB_Order_Object ADD COLUMN refund_state TEXT"_s;
    for (const QString &index : {u"TB_Order_Source_addr"_s, u"TB_Order_Source_bizOrderId_fk"_s,
                                 u"TB_Order_Source_receiver"_s, u"TB_Order_Source_match"_s})
        step.statements << u"DROP INDEX IF EXISTS "_s + index;
    step.statements << u"CREATE INDEX TB_Order_Source_addr ON TB_Order_Source (addr, "_s +
                           purchaseColumns()
                    << u"CREATE INDEX TB_Order_Source_bizOrderId_fk ON TB_Order_Source ("_s +
                           purchaseColumns()
                    << u"CREATE INDEX TB_Order_Source_receiver ON TB_Order_Source"
                       " (receiver_name, receiver_mobile, receiver_phone, "_s +
                           purchaseColumns()
                    << u"CREATE INDEX TB_Order_Source_match ON TB_Order_Source (match_mobile,"
                       " dealtime, match_name, match_addr, "_s +
                           purchaseColumns();
    return step;
}

// The last track read of each parcel, per order and waybill (ParcelTrackTable), and the pickup
// gate's setting, off.
Migration parcelTracksStep(StoreBackend backend, int toVersion)
{
    return {
        toVersion,
        {
            u"CREATE TABLE TB_Parcel_Track (bizOrderId TEXT NOT NULL, logistics_id TEXT NOT NULL,"
            " logistics_company TEXT, "_s +
                DateTimeColumn(backend, u"first_scan_time"_s) + u", "_s +
                DateTimeColumn(backend, u"last_scan_time"_s) +
                u", last_scan_text TEXT, track_state TEXT NOT NULL, "_s +
                DateTimeColumn(backend, u"read_time"_s) +
                u", PRIMARY KEY (bizOrderId, logistics_id))"_s,
            // The pickup gate looks parcels up by waybill.
            u"CREATE INDEX TB_Parcel_Track_logistics_id ON TB_Parcel_Track (logistics_id)"_s,
            u"INSERT INTO _parameter(NM,ParaValue) SELECT %1,'0'"_s.arg(PickupGateParameter),
        },
        {},
        {}};
}

// Version 8: the purchase a shipment was paired with, so that its profit outlives the list that
// showed the pair. Older shipments get theirs by the waybill they carry, where exactly one bought
// order holds it.
void fillPurchasesByWaybill(StoreQuery &query)
{
    struct Purchase
    {
        QString number;
        QString nick;
        QString amount;
    };
    QHash<QString, QList<Purchase>> byWaybill;
    query.SetSql(u"select bizOrderId,nick,real_price,logistics_id from TB_Order_Source"
                 " where logistics_id<>''"_s);
    query.OpenQuery();
    for (; !query.AtEnd(); query.NextRow()) {
        QList<Purchase> &holders = byWaybill[NormalizeWaybill(query.FieldText(u"logistics_id"_s))];
        const QString number = query.FieldText(u"bizOrderId"_s);
        // The rows of one bought order are one purchase.
        if (std::none_of(holders.cbegin(), holders.cend(),
                         [&number](const Purchase &held) { return held.number == number; }))
            holders.append({number, query.FieldText(u"nick"_s),
                            query.FieldMoney(u"real_price"_s).toSqlText()});
    }
    query.CloseQuery();
    query.SetSql(u"select uniqid,logistics_id from TB_Ship_Journal"
                 " where purchase_order is null and logistics_id<>''"_s);
    query.OpenQuery();
    QList<std::pair<QString, Purchase>> found;
    for (; !query.AtEnd(); query.NextRow()) {
        const QList<Purchase> holders =
            byWaybill.value(NormalizeWaybill(query.FieldText(u"logistics_id"_s)));
        if (holders.size() == 1)
            found.append({query.FieldText(u"uniqid"_s), holders.first()});
    }
    query.CloseQuery();
    query.SetSql(u"update TB_Ship_Journal set purchase_order=?,purchase_nick=?,purchase_amount=?"
                 " where uniqid=?"_s);
    for (const auto &[id, purchase] : std::as_const(found)) {
        query.BindTexts({purchase.number, purchase.nick, purchase.amount, id});
        query.ExecuteStatement();
    }
}

Migration purchaseStep()
{
    Migration step{8,
                   {
                       u"ALTER TABLE TB_Ship_Journal ADD COLUMN purchase_order TEXT"_s,
                       u"ALTER TABLE TB_Ship_Journal ADD COLUMN purchase_nick TEXT"_s,
                       u"ALTER TABLE TB_Ship_Journal ADD COLUMN purchase_amount DECIMAL(19,4)"_s,
                       // A shipment finds its purchase by the waybill it posts.
                       u"CREATE INDEX TB_Order_Source_logistics_id ON TB_Order_Source"
                       " (logistics_id)"_s,
                   },
                   {},
                   {}};
    step.fill = fillPurchasesByWaybill;
    return step;
}

// Version 9: a list reads a page of sold orders at a time, and decides each row among the rows of
// the sold orders that ship the same waybill. Those are found by the waybill's key (typed without
// blanks and dashes, in capitals), and from a purchase by the columns each association mode joins
// on.
Migration soldLookupStep()
{
    const QString waybillKey = u"upper(replace(replace(logistics_id,' ',''),'-',''))"_s;
    return {
        9,
        {
            u"CREATE INDEX TB_Order_Source_waybill_key ON TB_Order_Source ("_s + waybillKey + u')',
            u"CREATE INDEX TB_Order_Object_waybill_key ON TB_Order_Object ("_s + waybillKey + u')',
            u"CREATE INDEX TB_Order_Object_addr ON TB_Order_Object (addr)"_s,
            u"CREATE INDEX TB_Order_Object_receiver ON TB_Order_Object"
            " (receiver_name, receiver_mobile, receiver_phone)"_s,
            u"CREATE INDEX TB_Order_Object_match ON TB_Order_Object (match_mobile)"_s,
        },
        {},
        {}};
}

// Version 10: a list's total is counted from the indexes alone, the account's range index holding
// the status its rows are filtered by; and the smart association's join reads no table rows of
// the purchases again, its lookup holding the purchase's own number, account and amount too.
Migration indexOnlyListStep()
{
    Migration step{10,
                   {
                       u"DROP INDEX TB_Order_Source_nick"_s,
                       u"CREATE INDEX TB_Order_Source_nick ON TB_Order_Source"
                       " (nick, dealtime, trade_status)"_s,
                       u"DROP INDEX TB_Order_Object_seller_nick"_s,
                       u"CREATE INDEX TB_Order_Object_seller_nick ON TB_Order_Object"
                       " (seller_nick, dealtime, trade_status)"_s,
                   },
                   {},
                   {}};
    step.statements << u"DROP INDEX IF EXISTS TB_Order_Source_match"_s << MatchKeyIndexStatement();
    return step;
}

// Version 11: which accounts the day's run logs in with, all of them at first. (Its settings rows
// are added when they are first written; a missing row reads as its default.)
Migration dayRunStep()
{
    return {11, {u"ALTER TABLE _Account ADD COLUMN in_day INTEGER NOT NULL DEFAULT 1"_s}, {}, {}};
}

QList<Migration> migrations(StoreBackend backend)
{
    return {
        {2,
         {
             // Every attempt to ship an order: written before the consign form is posted, so
             // that a shipment whose outcome was never recorded is found again after a crash.
             u"CREATE TABLE TB_Ship_Journal (uniqid "_s + DialectOf(backend).autoKey +
                 u", bizOrderId TEXT, seller_nick TEXT, ship_kind TEXT, logistics_type TEXT,"
                 " logistics_company TEXT, logistics_id TEXT, "_s +
                 DateTimeColumn(backend, u"posted_time"_s) + u", state TEXT, reason TEXT, "_s +
                 DateTimeColumn(backend, u"settled_time"_s) + u")"_s,
             u"CREATE INDEX TB_Ship_Journal_bizOrderId ON TB_Ship_Journal (bizOrderId, state)"_s,
             u"CREATE INDEX TB_Ship_Journal_state ON TB_Ship_Journal (state, seller_nick)"_s,
             objectWaybillIndex(),
         },
         {},
         {}},
        version3(),
        {4,
         {
             // Who posted: several programs may ship from one shared store, and an open post is
             // the claim of the program that made it.
             u"ALTER TABLE TB_Ship_Journal ADD COLUMN operator_name TEXT"_s,
         },
         {},
         {}},
        {5,
         {
             // The name key also comes from an address that leads with the receiver and a
             // mobile number: rows keyed without a name are keyed again by the start-up fill.
             u"UPDATE TB_Order_Source SET match_mobile=NULL WHERE match_name=''"_s,
             u"UPDATE TB_Order_Object SET match_mobile=NULL WHERE match_name=''"_s,
         },
         {},
         {}},
        refundStep(),
        parcelTracksStep(backend, 7),
        purchaseStep(),
        soldLookupStep(),
        indexOnlyListStep(),
        dayRunStep(),
    };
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

// `tables` holds the store's table names in lower case.
void requireTables(const QStringList &tables)
{
    QStringList missing;
    for (const QString &table : requiredTables)
        if (!tables.contains(table.toLower()))
            missing.append(table);
    if (!missing.isEmpty())
        throw AppError(u"缺少数据表 "_s + missing.join(u", "_s));
}

// The tables, indexes, every migration, the settings rows and the starter courier table of a new
// store, on a transaction the caller holds.
void createSchema(StoreQuery &query, StoreBackend backend)
{
    for (const QString &statement : schemaStatements(backend))
        execute(query, statement);
    for (const Migration &migration : migrations(backend)) {
        for (const QString &statement : migration.statementsFor(backend))
            execute(query, statement);
    }
    for (const auto &[key, value] : defaultParameters)
        AddParameter(query, key, value);
    for (const StarterCourier &courier : StarterCouriers())
        InsertCompany(query, {courier.companyId, courier.companyName, courier.buttonId});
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

QString textOf(sqlite3_value *value)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
}

// alike_addresses(x, y): 1 when two address keys count as alike, decided by the program's own
// comparison so that a statement can leave out the pairs the program would drop.
void alikeAddresses(sqlite3_context *context, int, sqlite3_value **values)
{
    sqlite3_result_int(context, AddressesAlike(textOf(values[0]), textOf(values[1])) ? 1 : 0);
}

// The folder and the file lose all access for other users before the file is opened; SQLite
// gives the log and the shared-memory file the database file's own mode.
void keepDatabasePrivate(const QString &filePath)
{
    KeepPrivate(QFileInfo(filePath).absolutePath());
    for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s})
        KeepPrivate(filePath + suffix);
    KeepPrivate(Store::openMarkerPath(filePath));
}

// The server's refusal in one sentence the seller can act on, with the server's own words.
QString connectionFailure(const QString &serverMessage)
{
    // libpq's message runs over several lines; the seller gets one.
    const QString message = serverMessage.simplified();
    if (message.contains(u"password authentication failed"_s) ||
        message.contains(u"no password supplied"_s) || message.contains(u"authentication failed"_s))
        return u"数据库服务器拒绝登录 (用户名或密码错误): "_s + message;
    if (message.contains(u"does not exist"_s))
        return u"数据库服务器上没有这个数据库或用户: "_s + message;
    return u"无法连接数据库服务器: "_s + message;
}

// The program's own time zone for the session, so that getdate() on the server gives the time
// the program would. A zone the server does not know is given as its offset now.
QString sessionTimeZoneStatement()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QString id = QString::fromUtf8(zone.id());
    static const QRegularExpression plainId(u"^[A-Za-z0-9_+\\-/]+$"_s);
    if (!id.isEmpty() && plainId.match(id).hasMatch())
        return u"SET TIME ZONE '%1'"_s.arg(id);
    const int minutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    return u"SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE"_s.arg(
        QChar(minutes < 0 ? u'-' : u'+'),
        QString::number(std::abs(minutes) / 60).rightJustified(2, u'0'),
        QString::number(std::abs(minutes) % 60).rightJustified(2, u'0'));
}

} // namespace

QString DefaultOperatorName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return QSysInfo::machineHostName() + u'/' + user;
}

Store::Store(sqlite3 *db, pg_conn *server, QString filePath)
    : m_db(db)
    , m_server(server)
    , m_filePath(std::move(filePath))
{}

Store::~Store()
{
    m_fileCheck.stop();
    // The file's end is clean once the connection is closed; a damage found keeps the marker, so
    // that the next opening checks the file first.
    if (m_db && sqlite3_close_v2(m_db) == SQLITE_OK && m_markedOpen && !m_fileCheck.foundDamage())
        QFile::remove(openMarkerPath(m_filePath));
    if (m_server)
        PQfinish(m_server);
}

std::unique_ptr<QueryEngine> Store::newQueryEngine()
{
    if (m_server)
        return std::make_unique<ServerQuery>(m_server);
    return std::make_unique<SqliteQuery>(m_db, &m_fileCheck);
}

void Store::startDeferredCheck(QObject *receiver,
                               std::function<void(const StoreCheckResult &)> done)
{
    m_fileCheck.startInBackground(receiver, std::move(done));
}

QString Store::openMarkerPath(const QString &filePath)
{
    return filePath + u".open"_s;
}

QString Store::databasePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(u"TBData/TBDataQZ.db"_s);
}

std::unique_ptr<Store> Store::open(const StoreLocation &location, const QString &dataFolder,
                                   const KeyMaterial &keys)
{
    std::unique_ptr<Store> store = location.backend == StoreBackend::Postgresql
                                       ? openServer(location.connection)
                                       : open(dataFolder, keys);
    if (!location.operatorName.isEmpty())
        store->setOperatorName(location.operatorName);
    return store;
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
        QFile marker(openMarkerPath(filePath));
        const bool endedCleanly = !marker.exists();
        std::unique_ptr<Store> store = connect(filePath, SQLITE_OPEN_READWRITE);
        store->checkAndConfigure(!endedCleanly);
        if (marker.open(QIODevice::WriteOnly)) {
            KeepPrivate(marker);
            store->m_markedOpen = true;
        }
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

std::unique_ptr<Store> Store::openServer(const QString &connection)
{
    // libpq reads a missing password from PGPASSWORD or ~/.pgpass by itself.
    pg_conn *server = PQconnectdb(connection.toUtf8().constData());
    std::unique_ptr<Store> store(new Store(nullptr, server, connection));
    if (!server)
        throw AppError(u"无法连接数据库服务器: 内存不足"_s);
    if (PQstatus(server) != CONNECTION_OK)
        throw AppError(connectionFailure(QString::fromUtf8(PQerrorMessage(server))));
    if (PQsetClientEncoding(server, "UTF8") != 0)
        throw AppError(connectionFailure(QString::fromUtf8(PQerrorMessage(server))));
    try {
        StoreQuery query(*store);
        execute(query, sessionTimeZoneStatement());
        store->checkAndCreateOnServer();
    } catch (const AppError &error) {
        throw AppError(u"无法打开数据库服务器上的数据库: "_s + error.message());
    }
    return store;
}

std::unique_ptr<Store> Store::connect(const QString &filePath, int openFlags)
{
    sqlite3 *db = nullptr;
    // Only the main thread uses the connection, so SQLite need not lock it for every call.
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db,
                                   openFlags | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<Store> store(new Store(db, nullptr, filePath));
    if (rc != SQLITE_OK)
        throw AppError(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    // SQLite opens a write-protected file for reading only instead of failing.
    if (sqlite3_db_readonly(db, "main") == 1)
        throw AppError(u"文件是只读的"_s);
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_create_function_v2(db, "getdate", 0, SQLITE_UTF8, nullptr, getdate, nullptr,
                                   nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "alike_addresses", 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   alikeAddresses, nullptr, nullptr, nullptr) != SQLITE_OK)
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
        createSchema(query, StoreBackend::Sqlite);
        execute(query, u"PRAGMA user_version=%1"_s.arg(schemaVersion));
        execute(query, u"COMMIT"_s);
    }
    QFile draftFile(draftPath);
    if (!draftFile.rename(filePath))
        throw AppError(draftFile.errorString());
    draftGuard.dismiss();
}

// Nothing here writes before the checks have passed, so a file that fails them is left as it was.
void Store::checkAndConfigure(bool checkNow)
{
    StoreQuery query(*this);
    const int version = firstColumn(query, u"PRAGMA user_version"_s).value(0).toInt();
    // A file to migrate, or not yet in WAL mode, is written at once: it is checked first.
    const bool writtenNow =
        version < schemaVersion || firstColumn(query, u"PRAGMA journal_mode"_s)
                                           .value(0)
                                           .compare(u"wal"_s, Qt::CaseInsensitive) != 0;
    if (checkNow || writtenNow) {
        if (const StoreCheckResult check = FileCheck::run(m_db); !check.passed())
            throw AppError(check.damage());
    }
    if (version > schemaVersion)
        throw AppError(u"文件由较新版本的程序创建 (数据库版本 %1，本程序为 %2)"_s.arg(version).arg(
            schemaVersion));

    QStringList tables;
    for (const QString &table :
         firstColumn(query, u"select name from sqlite_master where type='table'"_s))
        tables.append(table.toLower());
    requireTables(tables);

    // WAL with synchronous=FULL: every commit reaches the disk before the statement returns, and
    // a crash or power loss at any moment leaves the file whole.
    const QString journalMode = firstColumn(query, u"PRAGMA journal_mode=WAL"_s).value(0);
    if (journalMode.compare(u"wal"_s, Qt::CaseInsensitive) != 0)
        throw AppError(u"无法使用 WAL 日志模式 (%1)"_s.arg(journalMode));
    execute(query, u"PRAGMA synchronous=FULL"_s);
    migrate(version);
    // The fill of the match keys drops this index while it writes them; a fill cut short by a
    // crash leaves it to be made again here.
    if (!firstColumn(query, u"select name from sqlite_master where type='index' and"
                            " name='TB_Order_Source_match'"_s)
             .contains(u"TB_Order_Source_match"_s))
        execute(query, MatchKeyIndexStatement());
    // Refreshing the sold list joins most of the file; with a cache that holds it, a second
    // refresh reads nothing from the file.
    execute(query, u"PRAGMA cache_size=-%1"_s.arg(pageCacheKiB));
    execute(query, u"PRAGMA mmap_size=%1"_s.arg(mappedBytes));
    if (!checkNow && !writtenNow)
        m_fileCheck.defer(m_filePath);
}

// The check, the creation of an empty database and a migration are one transaction, and every
// program that opens the database takes the same lock first: two programs started at once do not
// both create the schema.
void Store::checkAndCreateOnServer()
{
    StoreTransaction transaction(*this);
    StoreQuery query(*this);
    execute(query, u"select pg_advisory_xact_lock(%1)"_s.arg(schemaLockKey));
    QStringList tables;
    for (const QString &table :
         firstColumn(query, u"select table_name from information_schema.tables"
                            " where table_schema=current_schema()"_s))
        tables.append(table.toLower());
    if (tables.isEmpty()) {
        createSchema(query, StoreBackend::Postgresql);
        for (const QString &statement : serverFunctions)
            execute(query, statement);
        execute(query, u"insert into _schema_version(version) values (%1)"_s.arg(schemaVersion));
        transaction.commit();
        return;
    }
    if (!tables.contains(u"_schema_version"_s))
        throw AppError(u"数据库中已有其他数据表, 不是本程序的数据库"_s);
    const QStringList versions = firstColumn(query, u"select version from _schema_version"_s);
    if (versions.size() != 1)
        throw AppError(u"数据库版本记录无效"_s);
    const int version = versions.first().toInt();
    if (version > schemaVersion)
        throw AppError(
            u"数据库由较新版本的程序创建 (数据库版本 %1，本程序为 %2)"_s.arg(version).arg(
                schemaVersion));
    requireTables(tables);
    runMigrations(query, version);
    transaction.commit();
}

void Store::migrate(int fromVersion)
{
    if (fromVersion >= schemaVersion)
        return;
    StoreTransaction transaction(*this);
    StoreQuery query(*this);
    runMigrations(query, fromVersion);
    transaction.commit();
}

void Store::runMigrations(StoreQuery &query, int fromVersion)
{
    if (fromVersion >= schemaVersion)
        return;
    for (const Migration &migration : migrations(backend())) {
        if (migration.toVersion <= fromVersion)
            continue;
        for (const QString &statement : migration.statementsFor(backend()))
            execute(query, statement);
        if (migration.fill)
            migration.fill(query);
    }
    if (backend() == StoreBackend::Postgresql)
        execute(query, u"update _schema_version set version=%1"_s.arg(schemaVersion));
    else
        execute(query, u"PRAGMA user_version=%1"_s.arg(schemaVersion));
}
