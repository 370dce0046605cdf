#include "store/bulkrowwriter.h"

#include "store/serverquery.h"
#include "store/store.h"
#include "store/storequery.h"
#include "textutil/apperror.h"

using namespace Qt::StringLiterals;

namespace {

// Rows go to the server in pieces of this size, so that it stores them while the next are made.
constexpr qsizetype chunkBytes = 64 * 1024;

// The text of a value in a COPY row: tab, line breaks and backslash escaped, "\N" for null.
void appendCopyValue(QByteArray &row, const std::optional<QString> &value)
{
    if (!value) {
        row += "\\N";
        return;
    }
    const QByteArray utf8 = value->toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            row += "\\\\";
            break;
        case '\t':
            row += "\\t";
            break;
        case '\n':
            row += "\\n";
            break;
        case '\r':
            row += "\\r";
            break;
        default:
            row += c;
        }
    }
}

} // namespace

BulkRowWriter::BulkRowWriter(Store &store, StoreQuery &query, const QString &table,
                             const QStringList &columns, const QList<FixedValue> &fixedValues)
    : m_query(query)
    , m_columnCount(static_cast<int>(columns.size()))
{
    if (store.backend() != StoreBackend::Postgresql)
        return;
    m_engine = store.newQueryEngine();
    m_server = dynamic_cast<ServerQuery *>(m_engine.get());
    QStringList copyColumns = columns;
    for (const FixedValue &fixed : fixedValues) {
        copyColumns.append(fixed.first);
        m_fixedTail += '\t';
        appendCopyValue(m_fixedTail, fixed.second);
    }
    const QString copy = u"COPY "_s + table + u'(' + copyColumns.join(u',') + u") FROM STDIN"_s;
    m_copyStatement = copy.toUtf8();
    m_query.SetSql(copy);
    m_pending.reserve(chunkBytes + chunkBytes / 8);
}

BulkRowWriter::~BulkRowWriter()
{
    if (!m_copyOpen)
        return;
    try {
        m_server->endCopy("abandoned");
    } catch (const AppError &) {
        // A lost connection has ended the COPY already.
    }
}

void BulkRowWriter::addRow(const Row &values)
{
    if (values.size() != m_columnCount)
        throw AppError(u"一行有 %1 个值, 应有 %2 个"_s.arg(values.size()).arg(m_columnCount));
    if (!m_server) {
        for (qsizetype i = 0; i < values.size(); ++i)
            m_query.BindValue(static_cast<int>(i + 1), values.at(i));
        m_query.ExecuteStatement();
        return;
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_pending += '\t';
        appendCopyValue(m_pending, values.at(i));
    }
    m_pending += m_fixedTail;
    m_pending += '\n';
    if (m_pending.size() >= chunkBytes)
        send();
}

void BulkRowWriter::send()
{
    if (!m_copyOpen) {
        m_server->beginCopy(m_copyStatement);
        m_copyOpen = true;
    }
    m_server->putCopyData(m_pending);
    m_pending.resize(0); // keeps its memory for the next piece
}

void BulkRowWriter::flush()
{
    if (!m_pending.isEmpty())
        send();
    if (m_copyOpen) {
        m_copyOpen = false;
        m_server->endCopy();
    }
}
