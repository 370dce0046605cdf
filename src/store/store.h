#pragma once

#include <QString>

#include <memory>

class KeyMaterial;
struct sqlite3;

// The data module: the one connection to the database file TBData/TBDataQZ.db in the data folder
// (see DataFolder), open for the life of the process. Windows talk to it through their own
// StoreQuery objects, which must not outlive it. Only the main thread uses it.
//
// Every statement commits by itself, unless a StoreTransaction holds it back. The file runs in WAL
// mode with synchronous=FULL: the log is flushed to disk before a statement returns, so a crash or
// a power loss neither corrupts the file nor loses a statement that returned. It holds consumers'
// addresses and the enciphered passwords, so TBData and its files are kept private to their owner.
class Store
{
public:
    static constexpr int schemaVersion = 3; // kept in the file as PRAGMA user_version
    static constexpr int pageCacheKiB = 64 * 1024;

    // Opens the database file of `dataFolder`, creating it (folder, tables, indexes, the six
    // settings rows with their defaults and the starter courier table) when it does not exist.
    // An existing file is never overwritten or repaired: a file that is not a database, fails
    // the quick check, cannot be written, lacks a table or comes from a newer program raises
    // AppError with the engine's message.
    [[nodiscard]] static std::unique_ptr<Store> open(const QString &dataFolder,
                                                     const KeyMaterial &keys);
    [[nodiscard]] static QString databasePath(const QString &dataFolder);

    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    [[nodiscard]] const QString &filePath() const { return m_filePath; }

private:
    friend class StoreQuery;
    friend class StoreTransaction;

    Store(sqlite3 *db, QString filePath);
    [[nodiscard]] static std::unique_ptr<Store> connect(const QString &filePath, int openFlags);
    static void createDatabaseFile(const QString &filePath);
    void checkAndConfigure();
    // Brings a file of an older version up to schemaVersion, whole or not at all.
    void migrate(int fromVersion);

    sqlite3 *m_db;
    QString m_filePath;
};
