#include "store/storequery.h"

#include "store/queryengine.h"
#include "store/sqltext.h"
#include "store/store.h"
#include "textutil/apperror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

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
    : m_engine(store.newQueryEngine())
{}

StoreQuery::~StoreQuery() = default;

void StoreQuery::ClearSql()
{
    m_sql.clear();
    statementChanged();
}

void StoreQuery::AddSqlLine(const QString &line)
{
    if (!m_sql.isEmpty())
        m_sql += u"\r\n"_s;
    m_sql += line;
    statementChanged();
}

void StoreQuery::SetSql(const QString &sql)
{
    if (sql == m_sql && !sql.isEmpty())
        return;
    m_sql = sql;
    statementChanged();
}

void StoreQuery::statementChanged()
{
    m_boundValues.clear();
    m_engineHasSql = false;
}

QueryEngine &StoreQuery::engine()
{
    if (!m_engineHasSql) {
        m_engine->setSql(m_sql);
        m_engineHasSql = true;
    }
    return *m_engine;
}

QString StoreQuery::TraceText() const
{
    if (m_boundValues.empty())
        return m_sql;
    QStringList values;
    for (const std::optional<QString> &value : m_boundValues)
        values.append(value ? u'\'' + SqlQuote(*value) + u'\'' : u"null"_s);
    return m_sql + u"\r\n-- "_s + values.join(u',');
}

bool StoreQuery::isBound(int position, const std::optional<QString> &value) const
{
    // The engine keeps its values from one run to the next; a placeholder never bound is null.
    const auto index = static_cast<std::size_t>(position - 1);
    return position >= 1 && index < m_boundValues.size() && m_boundValues[index] == value;
}

void StoreQuery::BindText(int position, const QString &value)
{
    if (isBound(position, value))
        return;
    QByteArray utf8 = value.toUtf8();
    // A null text would bind null; an empty text must stay an empty text.
    if (utf8.isNull())
        utf8 = QByteArray("");
    engine().bind(position, utf8);
    remember(position, value);
}

void StoreQuery::BindNull(int position)
{
    if (isBound(position, std::nullopt))
        return;
    engine().bind(position, std::nullopt);
    remember(position, std::nullopt);
}

void StoreQuery::remember(int position, const std::optional<QString> &value)
{
    const auto index = static_cast<std::size_t>(position - 1);
    if (m_boundValues.size() <= index)
        m_boundValues.resize(index + 1);
    m_boundValues[index] = value;
}

void StoreQuery::BindValue(int position, const std::optional<QString> &value)
{
    if (value)
        BindText(position, *value);
    else
        BindNull(position);
}

void StoreQuery::BindTexts(const QStringList &values)
{
    for (int position = 1; position <= values.size(); ++position)
        BindText(position, values.at(position - 1));
}

void StoreQuery::OpenQuery()
{
    CloseQuery();
    QueryResult result = engine().select();
    m_columnByName = columnsByName(result.names);
    m_columnNames = std::move(result.names);
    m_cells = std::move(result.cells);
    m_texts = std::move(result.texts);
    m_rowCount = result.rowCount;
    m_currentRow = 0;
}

void StoreQuery::ExecuteStatement()
{
    CloseQuery();
    engine().execute();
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

const QueryCell &StoreQuery::cellAt(int position) const
{
    if (position < 0 || position >= FieldCount())
        throw AppError(u"查询结果中没有第 %1 列"_s.arg(position));
    if (AtEnd())
        throw AppError(u"没有当前记录"_s);
    return m_cells[static_cast<std::size_t>(m_currentRow) * m_columnNames.size() +
                   static_cast<std::size_t>(position)];
}

int StoreQuery::FieldPosition(const QString &name) const
{
    auto found = m_columnByName.constFind(name);
    if (found == m_columnByName.constEnd())
        found = m_columnByName.constFind(name.toLower());
    if (found == m_columnByName.constEnd())
        throw AppError(u"查询结果中没有字段 %1"_s.arg(name));
    return found.value();
}

QString StoreQuery::cellText(const QueryCell &cell) const
{
    switch (cell.type) {
    case QueryCell::Integer:
        return QString::number(cell.integer);
    case QueryCell::Real:
        return QString::number(cell.real, 'g', 15);
    case QueryCell::Text:
        return QString::fromUtf8(m_texts.data() + cell.textStart, cell.textLength);
    default:
        return QString();
    }
}

QString StoreQuery::FieldText(const QString &name) const
{
    return cellText(cellAt(FieldPosition(name)));
}

qint64 StoreQuery::FieldInteger(const QString &name) const
{
    return FieldIntegerAt(FieldPosition(name));
}

qint64 StoreQuery::FieldIntegerAt(int position) const
{
    const QueryCell &value = cellAt(position);
    switch (value.type) {
    case QueryCell::Null:
        return 0;
    case QueryCell::Integer:
        return value.integer;
    default:
        return wholeNumber(m_columnNames[position], cellText(value));
    }
}

Money StoreQuery::FieldMoney(const QString &name) const
{
    return FieldMoneyAt(FieldPosition(name));
}

Money StoreQuery::FieldMoneyAt(int position) const
{
    const QueryCell &value = cellAt(position);
    std::optional<Money> money;
    switch (value.type) {
    case QueryCell::Null:
        return Money();
    case QueryCell::Integer:
        if (std::llabs(value.integer) <= maxWholeYuan)
            money = Money::fromUnits(value.integer * Money::unitsPerYuan);
        break;
    case QueryCell::Real:
        money = Money::fromDouble(value.real);
        break;
    default:
        money = Money::fromText(cellText(value).trimmed());
        break;
    }
    if (!money)
        raiseConversionError(m_columnNames[position], cellText(value), u"金额"_s);
    return *money;
}

QDateTime StoreQuery::FieldDateTime(const QString &name) const
{
    const QueryCell &value = cellAt(FieldPosition(name));
    if (value.type == QueryCell::Null)
        return QDateTime();
    QDateTime dateTime;
    if (value.type == QueryCell::Text)
        dateTime =
            storedDateTime(QByteArrayView(m_texts.data() + value.textStart, value.textLength));
    if (!dateTime.isValid())
        raiseConversionError(name, cellText(value), u"日期时间"_s);
    return dateTime;
}

bool StoreQuery::FieldIsNull(const QString &name) const
{
    return FieldIsNullAt(FieldPosition(name));
}

bool StoreQuery::FieldIsNullAt(int position) const
{
    return cellAt(position).type == QueryCell::Null;
}

QString StoreQuery::FieldTextAt(int position) const
{
    return cellText(cellAt(position));
}

namespace {
// UTF-8 into UTF-16 at `out`, which has a unit of room for every byte; the number of units written,
// or nothing at a byte that does not begin or continue a sequence as UTF-8 has it (and at a leading
// byte order mark): such a text is left to QString::fromUtf8 and its way of reading it.
std::optional<qsizetype> decodeUtf8(QByteArrayView bytes, char16_t *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = in + bytes.size();
    char16_t *written = out;
    const auto continues = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    while (in < end) {
        const unsigned lead = *in;
        if (lead < 0x80) {
            *written++ = static_cast<char16_t>(lead);
            ++in;
        } else if (lead >= 0xC2 && lead < 0xE0 && end - in >= 2 && continues(in[1])) {
            *written++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && end - in >= 3 && continues(in[1]) &&
                   continues(in[2])) {
            const unsigned unit = ((lead & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F);
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
                return std::nullopt;
            *written++ = static_cast<char16_t>(unit);
            in += 3;
        } else if (lead >= 0xF0 && lead < 0xF5 && end - in >= 4 && continues(in[1]) &&
                   continues(in[2]) && continues(in[3])) {
            const unsigned point = ((lead & 0x07) << 18) | ((in[1] & 0x3F) << 12) |
                                   ((in[2] & 0x3F) << 6) | (in[3] & 0x3F);
            if (point < 0x10000 || point > 0x10FFFF)
                return std::nullopt;
            *written++ = static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            *written++ = static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
            in += 4;
        } else {
            return std::nullopt;
        }
    }
    return written - out;
}
} // namespace

void StoreQuery::FieldTextInto(int position, QString &text) const
{
    const QueryCell &value = cellAt(position);
    if (value.type == QueryCell::Text && value.textLength > 0 && text.isDetached() &&
        text.capacity() >= value.textLength) {
        const qsizetype before = text.size();
        text.resize(value.textLength);
        if (const std::optional<qsizetype> units =
                decodeUtf8(QByteArrayView(m_texts.data() + value.textStart, value.textLength),
                           reinterpret_cast<char16_t *>(text.data()))) {
            text.resize(*units);
            return;
        }
        text.resize(before);
    }
    text = cellText(value);
}

bool StoreQuery::FieldRepeatsAt(int position) const
{
    const QueryCell &value = cellAt(position);
    if (m_currentRow == 0)
        return false;
    const QueryCell &before =
        m_cells[static_cast<std::size_t>(m_currentRow - 1) * m_columnNames.size() +
                static_cast<std::size_t>(position)];
    if (value.type != before.type)
        return false;
    switch (value.type) {
    case QueryCell::Null:
        return true;
    case QueryCell::Integer:
        return value.integer == before.integer;
    case QueryCell::Real:
        return value.real == before.real;
    case QueryCell::Text:
        return value.textLength == before.textLength &&
               std::memcmp(m_texts.data() + value.textStart, m_texts.data() + before.textStart,
                           static_cast<std::size_t>(value.textLength)) == 0;
    }
    return false;
}

FieldValue StoreQuery::FieldAt(int position) const
{
    const QueryCell &value = cellAt(position);
    FieldValue field;
    field.m_name = m_columnNames[position];
    field.m_text = cellText(value);
    field.m_isNull = value.type == QueryCell::Null;
    return field;
}
