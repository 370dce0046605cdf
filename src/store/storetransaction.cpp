#include "store/storetransaction.h"

#include "store/store.h"
#include "textutil/apperror.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
void run(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(db)));
}
} // namespace

StoreTransaction::StoreTransaction(Store &store)
    : m_store(store)
{
    if (sqlite3_get_autocommit(m_store.m_db) == 0)
        throw AppError(u"已有一个未完成的数据库事务"_s);
    // IMMEDIATE takes the write lock now, so the work cannot fail halfway on a busy file.
    run(m_store.m_db, "BEGIN IMMEDIATE");
    m_open = true;
}

StoreTransaction::~StoreTransaction()
{
    if (m_open)
        sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void StoreTransaction::commit()
{
    if (!m_open)
        throw AppError(u"数据库事务已经结束"_s);
    run(m_store.m_db, "COMMIT");
    m_open = false;
}

void StoreTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // A failed statement may have ended the transaction already; then there is nothing to undo.
    if (sqlite3_get_autocommit(m_store.m_db) == 0)
        run(m_store.m_db, "ROLLBACK");
}
