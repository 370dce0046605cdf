#include "store/sqlitequery.h"

#include "store/filecheck.h"
#include "textutil/apperror.h"

#include <QScopeGuard>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void raiseEngineError(sqlite3 *db)
{
    throw AppError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Compiles the one statement of `sql`. Text after it that holds a further statement is refused
// rather than silently dropped.
sqlite3_stmt *prepare(sqlite3 *db, const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *compiled = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &compiled, &tail) !=
        SQLITE_OK)
        raiseEngineError(db);
    if (!compiled)
        throw AppError(u"没有要执行的语句"_s);
    auto finalizeGuard = qScopeGuard([compiled] { sqlite3_finalize(compiled); });

    const char *end = utf8.constData() + utf8.size();
    sqlite3_stmt *further = nullptr;
    if (tail != end &&
        sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &further, nullptr) != SQLITE_OK)
        raiseEngineError(db);
    if (further) {
        sqlite3_finalize(further);
        throw AppError(u"一次只能执行一条语句"_s);
    }
    finalizeGuard.dismiss();
    return compiled;
}

// Makes the statement ready to run again, with its bound values, when the scope ends.
auto resetWhenDone(sqlite3_stmt *statement)
{
    return qScopeGuard([statement] { sqlite3_reset(statement); });
}

} // namespace

void SqliteQuery::Finalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

SqliteQuery::SqliteQuery(sqlite3 *db, FileCheck *fileCheck)
    : m_db(db)
    , m_fileCheck(fileCheck)
{}

void SqliteQuery::setSql(const QString &sql)
{
    m_sql = sql;
    m_compiled.reset();
    m_lastCellCount = 0;
    m_lastTextBytes = 0;
}

sqlite3_stmt *SqliteQuery::compiled()
{
    if (!m_compiled)
        m_compiled.reset(prepare(m_db, m_sql));
    return m_compiled.get();
}

sqlite3_stmt *SqliteQuery::runnable()
{
    sqlite3_stmt *statement = compiled();
    if (m_fileCheck && !sqlite3_stmt_readonly(statement))
        m_fileCheck->beforeWrite(m_db);
    return statement;
}

void SqliteQuery::bind(int position, const std::optional<QByteArray> &utf8)
{
    const int rc = utf8 ? sqlite3_bind_text(compiled(), position, utf8->constData(),
                                            static_cast<int>(utf8->size()), SQLITE_TRANSIENT)
                        : sqlite3_bind_null(compiled(), position);
    if (rc != SQLITE_OK)
        raiseEngineError(m_db);
}

QueryResult SqliteQuery::select()
{
    sqlite3_stmt *stmt = runnable();
    const auto reset = resetWhenDone(stmt);

    QueryResult result;
    const int columns = sqlite3_column_count(stmt);
    for (int column = 0; column < columns; ++column)
        result.names.append(QString::fromUtf8(sqlite3_column_name(stmt, column)));
    result.cells.reserve(m_lastCellCount);
    result.texts.reserve(m_lastTextBytes);

    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            // The value's own functions take no lock of the connection, as the column's do.
            sqlite3_value *value = sqlite3_column_value(stmt, column);
            QueryCell cell{};
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                cell.type = QueryCell::Integer;
                cell.integer = sqlite3_value_int64(value);
                break;
            case SQLITE_FLOAT:
                cell.type = QueryCell::Real;
                cell.real = sqlite3_value_double(value);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
                cell.type = QueryCell::Text;
                cell.textStart = static_cast<qsizetype>(result.texts.size());
                cell.textLength = sqlite3_value_bytes(value);
                result.texts.append(bytes, static_cast<std::size_t>(cell.textLength));
                break;
            }
            default:
                cell.type = QueryCell::Null;
                break;
            }
            result.cells.push_back(cell);
        }
        ++result.rowCount;
    }
    if (rc != SQLITE_DONE)
        raiseEngineError(m_db);
    m_lastCellCount = result.cells.size();
    m_lastTextBytes = result.texts.size();
    return result;
}

void SqliteQuery::execute()
{
    sqlite3_stmt *stmt = runnable();
    const auto reset = resetWhenDone(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raiseEngineError(m_db);
}
