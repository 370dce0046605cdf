#include "store/serverquery.h"

#include "textutil/apperror.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void raiseServerError(pg_conn *server, PGresult *result)
{
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    throw AppError(QString::fromUtf8(primary ? primary : PQerrorMessage(server)).trimmed());
}

struct ResultDeleter
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using ServerResult = std::unique_ptr<PGresult, ResultDeleter>;

// The statement for the server: each "?" outside quotes becomes "$1", "$2", ... in order. Text
// after a ";" that holds a further statement is refused, as SQLite's side refuses it.
QByteArray numberedPlaceholders(const QString &sql, int &count)
{
    QString text;
    text.reserve(sql.size() + 16);
    QChar quote;
    bool ended = false;
    count = 0;
    for (const QChar c : sql) {
        if (quote.isNull() && ended && !c.isSpace() && c != u';')
            throw AppError(u"一次只能执行一条语句"_s);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            ended = true;
        } else if (c == u'?') {
            text += u'$' + QString::number(++count);
            continue;
        }
        text += c;
    }
    return text.toUtf8();
}

// Names the server's prepared statements of this process apart.
QByteArray nextPreparedName()
{
    static quint64 counter = 0;
    return "dorrik_" + QByteArray::number(++counter);
}

// The cell type a server column reads as.
QueryCell::Type cellTypeOf(Oid type)
{
    switch (type) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
        return QueryCell::Integer;
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric: SQLite gives a decimal column's values back as numbers too
        return QueryCell::Real;
    default:
        return QueryCell::Text;
    }
}

} // namespace

ServerQuery::ServerQuery(pg_conn *server)
    : m_server(server)
{}

ServerQuery::~ServerQuery()
{
    drop();
}

void ServerQuery::drop()
{
    if (!m_preparedName.isEmpty()) {
        const QByteArray deallocate = "DEALLOCATE " + m_preparedName;
        PQclear(PQexec(m_server, deallocate.constData()));
    }
    m_preparedName.clear();
}

void ServerQuery::setSql(const QString &sql)
{
    drop();
    m_sql = sql;
    m_text.reset();
}

void ServerQuery::numberPlaceholders()
{
    if (m_text)
        return;
    int count = 0;
    m_text = numberedPlaceholders(m_sql, count);
    m_parameterCount = count;
    m_values.assign(static_cast<std::size_t>(count), std::nullopt);
}

// A statement with values is mostly run for many rows: the server plans it once. Prepared when
// its first value is bound, so that a faulty statement fails there, as SQLite's side does.
void ServerQuery::prepare()
{
    if (!m_preparedName.isEmpty())
        return;
    const QByteArray name = nextPreparedName();
    const ServerResult prepared(
        PQprepare(m_server, name.constData(), m_text->constData(), m_parameterCount, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        raiseServerError(m_server, prepared.get());
    m_preparedName = name;
}

void ServerQuery::bind(int position, const std::optional<QByteArray> &utf8)
{
    numberPlaceholders();
    if (position < 1 || position > m_parameterCount)
        throw AppError(u"语句中没有第 %1 个参数"_s.arg(position));
    prepare();
    m_values[static_cast<std::size_t>(position - 1)] = utf8;
}

PGresult *ServerQuery::run()
{
    numberPlaceholders();
    if (m_text->trimmed().isEmpty())
        throw AppError(u"没有要执行的语句"_s);
    PGresult *result = nullptr;
    if (m_parameterCount == 0) {
        result =
            PQexecParams(m_server, m_text->constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    } else {
        std::vector<const char *> values;
        std::vector<int> lengths;
        for (const std::optional<QByteArray> &value : m_values) {
            values.push_back(value ? value->constData() : nullptr);
            lengths.push_back(value ? static_cast<int>(value->size()) : 0);
        }
        prepare();
        result = PQexecPrepared(m_server, m_preparedName.constData(), m_parameterCount,
                                values.data(), lengths.data(), nullptr, 0);
    }
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_EMPTY_QUERY) {
        PQclear(result);
        throw AppError(u"没有要执行的语句"_s);
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const ServerResult failed(result);
        raiseServerError(m_server, result);
    }
    return result;
}

QueryResult ServerQuery::select()
{
    const ServerResult served(run());
    PGresult *result = served.get();
    const int columns = PQnfields(result);
    const int rows = PQntuples(result);
    QueryResult read;
    std::vector<QueryCell::Type> types;
    for (int column = 0; column < columns; ++column) {
        read.names.append(QString::fromUtf8(PQfname(result, column)));
        types.push_back(cellTypeOf(PQftype(result, column)));
    }
    read.cells.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            QueryCell cell{};
            const char *value = PQgetvalue(result, row, column);
            cell.type = PQgetisnull(result, row, column) ? QueryCell::Null : types[column];
            switch (cell.type) {
            case QueryCell::Integer:
                cell.integer = std::strtoll(value, nullptr, 10);
                break;
            case QueryCell::Real:
                cell.real = std::strtod(value, nullptr);
                break;
            case QueryCell::Text:
                cell.textStart = static_cast<qsizetype>(read.texts.size());
                cell.textLength = PQgetlength(result, row, column);
                read.texts.append(value, static_cast<std::size_t>(cell.textLength));
                break;
            case QueryCell::Null:
                break;
            }
            read.cells.push_back(cell);
        }
    }
    read.rowCount = rows;
    return read;
}

void ServerQuery::execute()
{
    PQclear(run());
}

void ServerQuery::beginCopy(const QByteArray &copyStatement)
{
    const ServerResult started(PQexec(m_server, copyStatement.constData()));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
        raiseServerError(m_server, started.get());
}

void ServerQuery::putCopyData(const QByteArray &rows)
{
    if (PQputCopyData(m_server, rows.constData(), static_cast<int>(rows.size())) != 1)
        raiseServerError(m_server, nullptr);
}

void ServerQuery::endCopy(const char *abortReason)
{
    PQputCopyEnd(m_server, abortReason);
    const ServerResult ended(PQgetResult(m_server));
    while (PGresult *more = PQgetResult(m_server))
        PQclear(more);
    if (!abortReason && PQresultStatus(ended.get()) != PGRES_COMMAND_OK)
        raiseServerError(m_server, ended.get());
}
