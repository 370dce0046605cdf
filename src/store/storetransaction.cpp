#include "store/storetransaction.h"

#include "store/store.h"
#include "textutil/apperror.h"

#include <libpq-fe.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
void run(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void run(pg_conn *server, const char *sql)
{
    PGresult *result = PQexec(server, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok)
        throw AppError(QString::fromUtf8(PQerrorMessage(server)).trimmed());
}

// A transaction is open on the connection (on the server, also one that a failed statement
// spoiled and that only a rollback ends).
bool inTransaction(const Store &store, sqlite3 *db, pg_conn *server)
{
    if (store.backend() == StoreBackend::Postgresql)
        return PQtransactionStatus(server) != PQTRANS_IDLE;
    return sqlite3_get_autocommit(db) == 0;
}
} // namespace

StoreTransaction::StoreTransaction(Store &store)
    : m_store(store)
{
    if (inTransaction(m_store, m_store.m_db, m_store.m_server))
        throw AppError(u"已有一个未完成的数据库事务"_s);
    if (m_store.m_server) {
        run(m_store.m_server, "BEGIN");
    } else {
        // IMMEDIATE takes the write lock now, so the work cannot fail halfway on a busy file.
        run(m_store.m_db, "BEGIN IMMEDIATE");
    }
    m_open = true;
}

StoreTransaction::~StoreTransaction()
{
    if (!m_open)
        return;
    if (m_store.m_server)
        PQclear(PQexec(m_store.m_server, "ROLLBACK"));
    else
        sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void StoreTransaction::commit()
{
    if (!m_open)
        throw AppError(u"数据库事务已经结束"_s);
    if (m_store.m_server) {
        // The server answers COMMIT of a spoiled transaction with a rollback, not an error.
        if (PQtransactionStatus(m_store.m_server) != PQTRANS_INTRANS)
            throw AppError(u"数据库事务中有语句失败, 未提交"_s);
        run(m_store.m_server, "COMMIT");
    } else {
        run(m_store.m_db, "COMMIT");
    }
    m_open = false;
}

void StoreTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // A failed statement may have ended the transaction already; then there is nothing to undo.
    if (inTransaction(m_store, m_store.m_db, m_store.m_server)) {
        if (m_store.m_server)
            run(m_store.m_server, "ROLLBACK");
        else
            run(m_store.m_db, "ROLLBACK");
    }
}
