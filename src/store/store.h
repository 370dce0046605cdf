#pragma once

#include "store/filecheck.h"

#include <QString>

#include <functional>
#include <memory>

class KeyMaterial;
class QObject;
class QueryEngine;
class StoreQuery;
struct pg_conn;
struct sqlite3;

// The engines a store can live in.
enum class StoreBackend {
    Sqlite,    // the embedded default: one file in the data folder, one PC
    Postgresql // a database server that several PCs share
};

// Where the store lives, as dorrik.ini says.
struct StoreLocation
{
    StoreBackend backend = StoreBackend::Sqlite;
    // A libpq connection string ("host=... dbname=... user=..."); the password comes from the
    // environment or ~/.pgpass, as libpq reads them.
    QString connection;
    // Who this program is among the programs that share the store; empty for DefaultOperatorName.
    QString operatorName;
};

// "host/user": one program per user and PC ships from a shared store.
[[nodiscard]] QString DefaultOperatorName();

// The data module: the one store connection, open for the life of the process. Windows talk to
// it through their own StoreQuery objects, which must not outlive it. Only the main thread uses
// it.
//
// Every statement commits by itself, unless a StoreTransaction holds it back.
//
// SQLite: the database file TBData/TBDataQZ.db in the data folder (see DataFolder). The file runs
// in WAL mode with synchronous=FULL: the log is flushed to disk before a statement returns, so a
// crash or a power loss neither corrupts the file nor loses a statement that returned. It holds
// consumers' addresses and the enciphered passwords, so TBData and its files are kept private to
// their owner.
//
// PostgreSQL: one database on a server, shared by every program that names it. The schema is the
// same; its version is kept in the table _schema_version.
class Store
{
public:
    static constexpr int schemaVersion = 11; // SQLite keeps it as PRAGMA user_version
    static constexpr int pageCacheKiB = 64 * 1024;
    // Reads of a file up to this size go through the operating system's pages without a copy
    // into the page cache, so that a file larger than the cache is not read twice over.
    static constexpr qint64 mappedBytes = qint64(2) * 1024 * 1024 * 1024 - 65536;

    // Opens the database file of `dataFolder`, creating it (folder, tables, indexes, the six
    // settings rows with their defaults and the starter courier table) when it does not exist.
    // An existing file is never overwritten or repaired: a file that is not a database, fails
    // the quick check, cannot be written, lacks a table or comes from a newer program raises
    // AppError with the engine's message.
    //
    // The quick check reads the whole file. It runs at the opening when the program that had the
    // file open last did not end cleanly (its marker, openMarkerPath, is still there) or the
    // file is to be migrated; otherwise it is left for later (startDeferredCheck), and no write
    // reaches the file before it has passed.
    [[nodiscard]] static std::unique_ptr<Store> open(const QString &dataFolder,
                                                     const KeyMaterial &keys);
    // Connects to the database server of `connection` and creates the schema in an empty
    // database. An unreachable server, a refused login, a database of a newer program or one
    // that holds other tables raises AppError with one clear message; nothing is written then.
    [[nodiscard]] static std::unique_ptr<Store> openServer(const QString &connection);
    // Either of the above, as `location` says.
    [[nodiscard]] static std::unique_ptr<Store>
    open(const StoreLocation &location, const QString &dataFolder, const KeyMaterial &keys);
    [[nodiscard]] static QString databasePath(const QString &dataFolder);
    // The file beside the database that says a program has it open; a clean end removes it.
    [[nodiscard]] static QString openMarkerPath(const QString &filePath);

    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    [[nodiscard]] StoreBackend backend() const
    {
        return m_server ? StoreBackend::Postgresql : StoreBackend::Sqlite;
    }
    // Who this program is among those sharing the store: its open posts are its claims.
    [[nodiscard]] const QString &operatorName() const { return m_operatorName; }
    void setOperatorName(const QString &name) { m_operatorName = name; }

    // The database file; for a server store, the connection string.
    [[nodiscard]] const QString &filePath() const { return m_filePath; }

    // A statement of this store's engine on its connection, for StoreQuery.
    [[nodiscard]] std::unique_ptr<QueryEngine> newQueryEngine();

    // Runs the quick check the opening left for later beside the program, on a connection of
    // its own; `done` gets the result on the main thread (through `receiver`, unless it is gone).
    // A write before then waits for it, and after a damage every write fails with it, which
    // keeps the file's marker for the next opening. Nothing happens when no check was left.
    void startDeferredCheck(QObject *receiver, std::function<void(const StoreCheckResult &)> done);

private:
    friend class StoreTransaction;

    Store(sqlite3 *db, pg_conn *server, QString filePath);
    [[nodiscard]] static std::unique_ptr<Store> connect(const QString &filePath, int openFlags);
    static void createDatabaseFile(const QString &filePath);
    // `checkNow`: the quick check at once, else when the file allows it later.
    void checkAndConfigure(bool checkNow);
    void checkAndCreateOnServer();
    // Brings a store of an older version up to schemaVersion, whole or not at all.
    void migrate(int fromVersion);
    // The statements of migrate(), on a transaction the caller holds.
    void runMigrations(StoreQuery &query, int fromVersion);

    sqlite3 *m_db = nullptr;
    pg_conn *m_server = nullptr;
    QString m_filePath;
    QString m_operatorName = DefaultOperatorName();
    FileCheck m_fileCheck;
    bool m_markedOpen = false;
};
