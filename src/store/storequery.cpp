#include "store/storequery.h"

#include "store/store.h"
#include "textutil/apperror.h"

#include <QScopeGuard>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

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

// Each name as returned and in lower case -> its first position. The first column of a name wins.
// Callers mostly spell a name as it comes back, which then needs no case folding.
QHash<QString, int> columnsByName(const QStringList &names)
{
    QHash<QString, int> byName;
    for (int column = 0; column < names.size(); ++column) {
        for (const QString &key : {names.at(column), names.at(column).toLower()})
            if (!byName.contains(key))
                byName.insert(key, column);
    }
    return byName;
}

// Names the server's prepared statements of this process apart.
QByteArray nextPreparedName()
{
    static quint64 counter = 0;
    return "dorrik_" + QByteArray::number(++counter);
}

// The cell type a server column reads as.
int cellTypeOf(Oid type)
{
    switch (type) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
        return SQLITE_INTEGER;
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric: SQLite gives a decimal column's values back as numbers too
        return SQLITE_FLOAT;
    default:
        return SQLITE_TEXT;
    }
}

constexpr qint64 maxWholeYuan = std::numeric_limits<qint64>::max() / Money::unitsPerYuan;

[[noreturn]] void raiseConversionError(const QString &column, const QString &text,
                                       const QString &expected)
{
    throw AppError(u"字段 %1 的值 '%2' 不是%3"_s.arg(column, text, expected));
}

qint64 wholeNumber(const QString &column, const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        raiseConversionError(column, text, u"整数"_s);
    return value;
}

// The local time a stored "yyyy-mm-dd hh:nn:ss" stands for; invalid for any other text.
//
// A local QDateTime looks the time zone up each time it is built, which would dominate reading a
// list of 100,000 orders. So the offset from UTC is looked up once per hour of a day, and the
// value carries that offset: the same instant and the same wall-clock time.
QDateTime storedDateTime(QByteArrayView text)
{
    static constexpr char form[] = "0000-00-00 00:00:00";
    if (text.size() != static_cast<qsizetype>(sizeof form) - 1)
        return QDateTime();
    int numbers[6] = {};
    int field = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (form[i] == '0') {
            if (c < '0' || c > '9')
                return QDateTime();
            numbers[field] = numbers[field] * 10 + (c - '0');
        } else if (c != form[i]) {
            return QDateTime();
        } else {
            ++field;
        }
    }
    const QDate date(numbers[0], numbers[1], numbers[2]);
    const QTime time(numbers[3], numbers[4], numbers[5]);
    if (!date.isValid() || !time.isValid())
        return QDateTime();

    static constexpr int noFixedOffset = std::numeric_limits<int>::min();
    thread_local QHash<qint64, int> offsetsByHour;
    const qint64 hourKey = date.toJulianDay() * 24 + time.hour();
    auto found = offsetsByHour.constFind(hourKey);
    if (found == offsetsByHour.constEnd()) {
        // An hour that a change of the clocks skips has no offset of its own.
        const QDateTime hourStart(date, QTime(time.hour(), 0));
        found = offsetsByHour.insert(hourKey, hourStart.isValid() ? hourStart.offsetFromUtc()
                                                                  : noFixedOffset);
    }
    if (found.value() == noFixedOffset)
        return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, found.value());
}

} // namespace

qint64 FieldValue::integer() const
{
    return m_isNull ? 0 : wholeNumber(m_name, m_text);
}

StoreQuery::StoreQuery(Store &store)
    : m_store(store)
{}

StoreQuery::~StoreQuery()
{
    dropServerStatement();
}

StoreQuery::ServerStatement &StoreQuery::serverStatement()
{
    if (!m_serverStatement) {
        ServerStatement statement;
        statement.text = numberedPlaceholders(m_sql, statement.parameterCount);
        statement.values.resize(static_cast<std::size_t>(statement.parameterCount));
        m_serverStatement = std::move(statement);
    }
    return *m_serverStatement;
}

void StoreQuery::dropServerStatement()
{
    if (m_serverStatement && !m_serverStatement->preparedName.isEmpty()) {
        const QByteArray deallocate = "DEALLOCATE " + m_serverStatement->preparedName;
        PQclear(PQexec(m_store.m_server, deallocate.constData()));
    }
    m_serverStatement.reset();
}

// A statement with values is mostly run for many rows: the server plans it once. Prepared when
// its first value is bound, so that a faulty statement fails there, as SQLite's side does.
void StoreQuery::prepareOnServer(ServerStatement &statement)
{
    if (!statement.preparedName.isEmpty())
        return;
    pg_conn *server = m_store.m_server;
    const QByteArray name = nextPreparedName();
    const ServerResult prepared(PQprepare(server, name.constData(), statement.text.constData(),
                                          statement.parameterCount, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        raiseServerError(server, prepared.get());
    statement.preparedName = name;
}

PGresult *StoreQuery::runOnServer()
{
    pg_conn *server = m_store.m_server;
    ServerStatement &statement = serverStatement();
    if (statement.text.trimmed().isEmpty())
        throw AppError(u"没有要执行的语句"_s);
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const std::optional<QByteArray> &value : statement.values) {
        values.push_back(value ? value->constData() : nullptr);
        lengths.push_back(value ? static_cast<int>(value->size()) : 0);
    }
    PGresult *result = nullptr;
    if (statement.parameterCount == 0) {
        result = PQexecParams(server, statement.text.constData(), 0, nullptr, nullptr, nullptr,
                              nullptr, 0);
    } else {
        prepareOnServer(statement);
        result =
            PQexecPrepared(server, statement.preparedName.constData(), statement.parameterCount,
                           values.data(), lengths.data(), nullptr, 0);
    }
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_EMPTY_QUERY) {
        PQclear(result);
        throw AppError(u"没有要执行的语句"_s);
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const ServerResult failed(result);
        raiseServerError(server, result);
    }
    return result;
}

void StoreQuery::readServerResult(PGresult *result)
{
    const int columns = PQnfields(result);
    const int rows = PQntuples(result);
    QStringList names;
    std::vector<int> types;
    for (int column = 0; column < columns; ++column) {
        names.append(QString::fromUtf8(PQfname(result, column)));
        types.push_back(cellTypeOf(PQftype(result, column)));
    }
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    std::string texts;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            Cell cell{};
            const char *value = PQgetvalue(result, row, column);
            if (PQgetisnull(result, row, column)) {
                cell.type = SQLITE_NULL;
            } else if (types[column] == SQLITE_INTEGER) {
                cell.type = SQLITE_INTEGER;
                cell.integer = std::strtoll(value, nullptr, 10);
            } else if (types[column] == SQLITE_FLOAT) {
                cell.type = SQLITE_FLOAT;
                cell.real = std::strtod(value, nullptr);
            } else {
                cell.type = SQLITE_TEXT;
                cell.textStart = static_cast<qsizetype>(texts.size());
                cell.textLength = PQgetlength(result, row, column);
                texts.append(value, static_cast<std::size_t>(cell.textLength));
            }
            cells.push_back(cell);
        }
    }
    setResult(std::move(names), std::move(cells), std::move(texts), rows);
}

void StoreQuery::Finalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

void StoreQuery::ClearSql()
{
    m_sql.clear();
    m_compiled.reset();
    dropServerStatement();
}

void StoreQuery::AddSqlLine(const QString &line)
{
    if (!m_sql.isEmpty())
        m_sql += u"\r\n"_s;
    m_sql += line;
    m_compiled.reset();
    dropServerStatement();
}

sqlite3_stmt *StoreQuery::compiled()
{
    if (!m_compiled)
        m_compiled.reset(prepare(m_store.m_db, m_sql));
    return m_compiled.get();
}

void StoreQuery::BindText(int position, const QString &value)
{
    if (m_store.m_server) {
        ServerStatement &statement = serverStatement();
        if (position < 1 || position > statement.parameterCount)
            throw AppError(u"语句中没有第 %1 个参数"_s.arg(position));
        prepareOnServer(statement);
        // An empty text stays an empty text, not a null.
        QByteArray utf8 = value.toUtf8();
        if (utf8.isNull())
            utf8 = QByteArray("");
        statement.values[static_cast<std::size_t>(position - 1)] = std::move(utf8);
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    // A null pointer would bind null; an empty text must stay an empty text.
    const char *text = utf8.isNull() ? "" : utf8.constData();
    if (sqlite3_bind_text(compiled(), position, text, static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        raiseEngineError(m_store.m_db);
}

void StoreQuery::setResult(QStringList names, std::vector<Cell> cells, std::string texts,
                           int rowCount)
{
    m_columnByName = columnsByName(names);
    m_columnNames = std::move(names);
    m_cells = std::move(cells);
    m_texts = std::move(texts);
    m_rowCount = rowCount;
    m_currentRow = 0;
}

void StoreQuery::OpenQuery()
{
    CloseQuery();
    if (m_store.m_server) {
        const ServerResult result(runOnServer());
        readServerResult(result.get());
        return;
    }
    sqlite3 *db = m_store.m_db;
    sqlite3_stmt *stmt = compiled();
    const auto reset = resetWhenDone(stmt);

    const int columns = sqlite3_column_count(stmt);
    QStringList names;
    for (int column = 0; column < columns; ++column)
        names.append(QString::fromUtf8(sqlite3_column_name(stmt, column)));

    std::vector<Cell> cells;
    std::string texts;
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            Cell cell{};
            cell.type = sqlite3_column_type(stmt, column);
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_column_int64(stmt, column);
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_column_double(stmt, column);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const auto *bytes =
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
                cell.textStart = static_cast<qsizetype>(texts.size());
                cell.textLength = sqlite3_column_bytes(stmt, column);
                texts.append(bytes, static_cast<std::size_t>(cell.textLength));
                break;
            }
            default:
                break;
            }
            cells.push_back(cell);
        }
        ++rows;
    }
    if (rc != SQLITE_DONE)
        raiseEngineError(db);

    setResult(std::move(names), std::move(cells), std::move(texts), rows);
}

void StoreQuery::ExecuteStatement()
{
    CloseQuery();
    if (m_store.m_server) {
        PQclear(runOnServer());
        return;
    }
    sqlite3 *db = m_store.m_db;
    sqlite3_stmt *stmt = compiled();
    const auto reset = resetWhenDone(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raiseEngineError(db);
}

void StoreQuery::CloseQuery()
{
    m_columnNames.clear();
    m_columnByName.clear();
    // A closed result gives its memory back: a list's query object lives as long as the window.
    m_cells = {};
    m_texts = {};
    m_rowCount = 0;
    m_currentRow = 0;
}

void StoreQuery::NextRow()
{
    if (m_currentRow < m_rowCount)
        ++m_currentRow;
}

int StoreQuery::RowNumber() const
{
    return std::min(m_currentRow + 1, m_rowCount);
}

const StoreQuery::Cell &StoreQuery::cellAt(int position) const
{
    if (position < 0 || position >= FieldCount())
        throw AppError(u"查询结果中没有第 %1 列"_s.arg(position));
    if (AtEnd())
        throw AppError(u"没有当前记录"_s);
    return m_cells[static_cast<std::size_t>(m_currentRow) * m_columnNames.size() +
                   static_cast<std::size_t>(position)];
}

const StoreQuery::Cell &StoreQuery::cell(const QString &name) const
{
    auto found = m_columnByName.constFind(name);
    if (found == m_columnByName.constEnd())
        found = m_columnByName.constFind(name.toLower());
    if (found == m_columnByName.constEnd())
        throw AppError(u"查询结果中没有字段 %1"_s.arg(name));
    return cellAt(found.value());
}

QString StoreQuery::cellText(const Cell &cell) const
{
    switch (cell.type) {
    case SQLITE_INTEGER:
        return QString::number(cell.integer);
    case SQLITE_FLOAT:
        return QString::number(cell.real, 'g', 15);
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return QString::fromUtf8(m_texts.data() + cell.textStart, cell.textLength);
    default:
        return QString();
    }
}

QString StoreQuery::FieldText(const QString &name) const
{
    return cellText(cell(name));
}

qint64 StoreQuery::FieldInteger(const QString &name) const
{
    const Cell &value = cell(name);
    switch (value.type) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return value.integer;
    default:
        return wholeNumber(name, cellText(value));
    }
}

Money StoreQuery::FieldMoney(const QString &name) const
{
    const Cell &value = cell(name);
    std::optional<Money> money;
    switch (value.type) {
    case SQLITE_NULL:
        return Money();
    case SQLITE_INTEGER:
        if (std::llabs(value.integer) <= maxWholeYuan)
            money = Money::fromUnits(value.integer * Money::unitsPerYuan);
        break;
    case SQLITE_FLOAT:
        money = Money::fromDouble(value.real);
        break;
    default:
        money = Money::fromText(cellText(value).trimmed());
        break;
    }
    if (!money)
        raiseConversionError(name, cellText(value), u"金额"_s);
    return *money;
}

QDateTime StoreQuery::FieldDateTime(const QString &name) const
{
    const Cell &value = cell(name);
    if (value.type == SQLITE_NULL)
        return QDateTime();
    QDateTime dateTime;
    if (value.type == SQLITE_TEXT)
        dateTime =
            storedDateTime(QByteArrayView(m_texts.data() + value.textStart, value.textLength));
    if (!dateTime.isValid())
        raiseConversionError(name, cellText(value), u"日期时间"_s);
    return dateTime;
}

bool StoreQuery::FieldIsNull(const QString &name) const
{
    return cell(name).type == SQLITE_NULL;
}

FieldValue StoreQuery::FieldAt(int position) const
{
    const Cell &value = cellAt(position);
    FieldValue field;
    field.m_name = m_columnNames[position];
    field.m_text = cellText(value);
    field.m_isNull = value.type == SQLITE_NULL;
    return field;
}
