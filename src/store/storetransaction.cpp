#include "store/storetransaction.h"

#include "store/sqldialect.h"
#include "store/store.h"
#include "textutil/apperror.h"

#include <QScopeGuard>

#include <libpq-fe.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

StoreTransaction::StoreTransaction(Store &store, Lock lock)
    : m_store(store)
{
    if (connectionInTransaction())
        throw AppError(u"已有一个未完成的数据库事务"_s);
    // On SQLite, IMMEDIATE takes the write lock now, so the work cannot fail halfway on a busy
    // file.
    run(m_store.m_server ? "BEGIN" : "BEGIN IMMEDIATE");
    m_open = true;
    const QString claimLock = DialectOf(m_store.backend()).lockShipmentClaims;
    if (lock == Lock::ShipmentClaims && !claimLock.isEmpty()) {
        // A constructor that raises gets no destructor: the transaction is ended here.
        auto rollbackGuard = qScopeGuard([this] {
            try {
                rollback();
            } catch (const AppError &) {
            }
        });
        run(claimLock.toUtf8().constData());
        rollbackGuard.dismiss();
    }
}

StoreTransaction::~StoreTransaction()
{
    if (!m_open)
        return;
    try {
        run("ROLLBACK");
    } catch (const AppError &) {
        // A lost connection has ended the transaction already.
    }
}

void StoreTransaction::commit()
{
    if (!m_open)
        throw AppError(u"数据库事务已经结束"_s);
    // The server answers COMMIT of a spoiled transaction with a rollback, not an error.
    if (m_store.m_server && PQtransactionStatus(m_store.m_server) != PQTRANS_INTRANS)
        throw AppError(u"数据库事务中有语句失败, 未提交"_s);
    run("COMMIT");
    m_open = false;
}

void StoreTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // A failed statement may have ended the transaction already; then there is nothing to undo.
    if (connectionInTransaction())
        run("ROLLBACK");
}

void StoreTransaction::run(const char *sql)
{
    if (pg_conn *server = m_store.m_server) {
        PGresult *result = PQexec(server, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!ok)
            throw AppError(QString::fromUtf8(PQerrorMessage(server)).trimmed());
        return;
    }
    if (sqlite3_exec(m_store.m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(m_store.m_db)));
}

bool StoreTransaction::connectionInTransaction() const
{
    if (m_store.m_server)
        return PQtransactionStatus(m_store.m_server) != PQTRANS_IDLE;
    return sqlite3_get_autocommit(m_store.m_db) == 0;
}
