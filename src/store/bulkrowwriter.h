#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QueryEngine;
class ServerQuery;
class Store;
class StoreQuery;

// Many rows into one table, in the transaction the caller holds. A database file runs the insert
// the caller prepared in the query once per row. A server takes the rows in one COPY up to each
// flush, stored while the next rows are made: a statement and a round trip per row would take it
// several times as long as the file.
//
// Values are data on both engines: the server's rows are escaped, never written into a statement.
class BulkRowWriter
{
public:
    // A column the insert writes the same literal to in every row, with that value.
    using FixedValue = std::pair<QString, QString>;
    // One value per column, none for null.
    using Row = QList<std::optional<QString>>;

    // `columns` are the ones the insert prepared in `query` fills from its "?", in order;
    // `fixedValues` the ones it writes literals to. On a server the query then holds the COPY
    // statement, for the caller's trace.
    BulkRowWriter(Store &store, StoreQuery &query, const QString &table, const QStringList &columns,
                  const QList<FixedValue> &fixedValues = {});
    ~BulkRowWriter();

    // Writes the row, or on a server sends it with the rows before it. Raises AppError when the
    // store refuses the row.
    void addRow(const Row &values);
    // Ends the server's COPY: after it, and only then, other statements may run on the
    // connection again. Raises AppError when the server refuses any row since the last flush.
    // A server's rows not flushed when the writer ends are dropped: the caller that rolls back
    // has nothing to write.
    void flush();

private:
    void send();

    StoreQuery &m_query;
    int m_columnCount = 0;
    std::unique_ptr<QueryEngine> m_engine; // a server's, for the COPY
    ServerQuery *m_server = nullptr;       // the same; none on a database file
    QByteArray m_copyStatement;
    QByteArray m_fixedTail; // the fixed values, escaped, after each row's own
    QByteArray m_pending;   // rows not yet sent to the server
    bool m_copyOpen = false;
};
