#pragma once

#include "store/queryengine.h"

#include <memory>

class FileCheck;
struct sqlite3;
struct sqlite3_stmt;

// The embedded engine's side of StoreQuery: the statement compiled on first use and kept, with
// its bound values, until its text changes. A statement that writes waits for the file's check
// (`fileCheck`, when given) first.
class SqliteQuery final : public QueryEngine
{
public:
    explicit SqliteQuery(sqlite3 *db, FileCheck *fileCheck = nullptr);

    void setSql(const QString &sql) override;
    void bind(int position, const std::optional<QByteArray> &utf8) override;
    [[nodiscard]] QueryResult select() override;
    void execute() override;

private:
    struct Finalizer
    {
        void operator()(sqlite3_stmt *statement) const;
    };

    [[nodiscard]] sqlite3_stmt *compiled();
    [[nodiscard]] sqlite3_stmt *runnable();

    sqlite3 *m_db;
    FileCheck *m_fileCheck;
    QString m_sql;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_compiled;
    // The size of the statement's last result: the next one is about as large, and growing a
    // result of hundreds of MB by doubling copies it again and again.
    std::size_t m_lastCellCount = 0;
    std::size_t m_lastTextBytes = 0;
};
