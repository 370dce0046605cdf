#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// What StoreQuery asks of an engine. Each engine keeps one statement of its connection at a time;
// StoreQuery holds the rows and answers the callers.

// One value of a result, kept small: a result may hold millions.
struct QueryCell
{
    enum Type : qint32 { Null, Integer, Real, Text };
    union {
        qint64 integer;      // Integer
        double real;         // Real
        qsizetype textStart; // Text: UTF-8 bytes in QueryResult::texts
    };
    qint32 textLength;
    Type type;
};

// A whole result, read at once so that the database is not held while the caller walks it.
struct QueryResult
{
    QStringList names;
    std::vector<QueryCell> cells; // row after row
    std::string texts;            // the text values of all rows, one after the other
    int rowCount = 0;
};

class QueryEngine
{
public:
    virtual ~QueryEngine() = default;
    QueryEngine() = default;
    QueryEngine(const QueryEngine &) = delete;
    QueryEngine &operator=(const QueryEngine &) = delete;

    // The statement from now on; the compiled one and its values are dropped.
    virtual void setSql(const QString &sql) = 0;
    // The value of the `position`-th "?", counted from 1; none for null. Compiles the statement
    // first when it is not yet, so that a faulty statement fails here.
    virtual void bind(int position, const std::optional<QByteArray> &utf8) = 0;
    // Runs the statement with the values bound so far, which stay bound.
    [[nodiscard]] virtual QueryResult select() = 0;
    virtual void execute() = 0;
};
