#pragma once

#include "store/money.h"
#include "store/queryengine.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Store;

// One column of the current row, taken by position.
class FieldValue
{
public:
    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] const QString &text() const { return m_text; } // empty for a null
    [[nodiscard]] bool isNull() const { return m_isNull; }
    // Raises AppError when the value is not a whole number; a null reads as 0.
    [[nodiscard]] qint64 integer() const;

private:
    friend class StoreQuery;
    QString m_name;
    QString m_text;
    bool m_isNull = true;
};

// A query object on the store's one connection: a statement built line by line, run either as a
// select, whose rows are then walked with a cursor, or as an insert, update or delete, which is
// committed at once. Every failure raises AppError with the engine's message; the query shows
// nothing itself, and callers that trace a failure add the statement text from SqlText().
//
// A select reads its whole result when it is opened, so RowCount is known at once and the
// database is not held while the caller walks the rows.
//
// A "?" in the statement stands for a value given by BindText, which needs no quoting. The
// statement is compiled once and kept, with its values, until its text changes: a statement run
// for many rows binds only the values that change (a value bound again as it was costs nothing)
// and runs again.
//
// The store's engine does the work (SqliteQuery or ServerQuery); this class holds the statement
// text and the rows read, alike for both.
class StoreQuery
{
public:
    explicit StoreQuery(Store &store);
    ~StoreQuery();
    StoreQuery(const StoreQuery &) = delete;
    StoreQuery &operator=(const StoreQuery &) = delete;

    // Both drop the compiled statement and its bound values.
    void ClearSql();
    // Appends one line; the lines are joined with CR LF into one statement.
    void AddSqlLine(const QString &line);
    [[nodiscard]] const QString &SqlText() const { return m_sql; }
    // For the debug trace: the statement and, on a line of its own, the values bound to it.
    [[nodiscard]] QString TraceText() const;
    // The statement `sql` in place of the current one. The same text again keeps the compiled
    // statement, so a writer that runs one statement for many rows compiles it once; its values
    // are then bound again.
    void SetSql(const QString &sql);

    // The value of the statement's `position`-th "?", counted from 1, as text exactly as given
    // (an empty text stays empty, not null). A placeholder never bound reads as null.
    void BindText(int position, const QString &value);
    void BindNull(int position);
    // BindText, or BindNull for no value.
    void BindValue(int position, const std::optional<QString> &value);
    // BindText of each value in turn, from position 1.
    void BindTexts(const QStringList &values);

    // Runs the statement as a select and stands on the first row; an open result is closed
    // first, so opening again re-runs the statement.
    void OpenQuery();
    // Runs the statement as an insert, update or delete (closing any open result first).
    void ExecuteStatement();
    void CloseQuery();

    [[nodiscard]] bool AtEnd() const { return m_currentRow >= m_rowCount; }
    void NextRow();
    [[nodiscard]] bool IsEmpty() const { return m_rowCount == 0; }
    // 1-based number of the current row (the last one once the cursor is past it; 0 when empty).
    [[nodiscard]] int RowNumber() const;
    [[nodiscard]] int RowCount() const { return m_rowCount; }

    // The current row's column `name`, found in any letter case; with the same name more than
    // once in the result, the first such column. A missing column, a missing current row or a
    // value that does not convert raises AppError.
    [[nodiscard]] QString FieldText(const QString &name) const;   // a null reads as ""
    [[nodiscard]] qint64 FieldInteger(const QString &name) const; // a null reads as 0
    [[nodiscard]] Money FieldMoney(const QString &name) const;    // a null reads as 0
    // Stored as "yyyy-mm-dd hh:nn:ss" in local time. The value holds that wall-clock time with
    // the offset from UTC in force then (Qt::OffsetFromUTC), which is the same instant
    // as the local time. A null reads as an invalid QDateTime, which DateTimeText shows as "".
    [[nodiscard]] QDateTime FieldDateTime(const QString &name) const;
    [[nodiscard]] bool FieldIsNull(const QString &name) const;

    [[nodiscard]] int FieldCount() const { return static_cast<int>(m_columnNames.size()); }
    // The current row's column at `position`, counted from 0.
    [[nodiscard]] FieldValue FieldAt(int position) const;
    // The position of the column `name` as the Field functions find it; raises AppError when the
    // result has none. The functions by position spare a reader of many rows the look-up.
    [[nodiscard]] int FieldPosition(const QString &name) const;
    [[nodiscard]] qint64 FieldIntegerAt(int position) const;
    [[nodiscard]] Money FieldMoneyAt(int position) const;
    [[nodiscard]] bool FieldIsNullAt(int position) const;
    [[nodiscard]] QString FieldTextAt(int position) const; // a null reads as ""
    // The same into `text`, in the buffer `text` has when that is its own and large enough: a
    // reader of many rows fills the rows it had again without allocating their texts anew.
    void FieldTextInto(int position, QString &text) const;
    // Whether the column at `position` holds in the current row what it held in the row before:
    // a reader of many rows keeps the value it made of it.
    [[nodiscard]] bool FieldRepeatsAt(int position) const;

private:
    // The engine, given the current statement when it has not had it yet.
    [[nodiscard]] QueryEngine &engine();
    void statementChanged();
    void remember(int position, const std::optional<QString> &value);
    // The placeholder holds the value already: a run for many rows binds only what changes.
    [[nodiscard]] bool isBound(int position, const std::optional<QString> &value) const;

    [[nodiscard]] const QueryCell &cellAt(int position) const;
    [[nodiscard]] QString cellText(const QueryCell &cell) const;

    std::unique_ptr<QueryEngine> m_engine;
    QString m_sql;
    bool m_engineHasSql = false;
    std::vector<std::optional<QString>> m_boundValues; // by position - 1, for the trace
    QStringList m_columnNames;
    QHash<QString, int> m_columnByName; // name as returned and in lower case -> first position
    std::vector<QueryCell> m_cells;     // row after row
    std::string m_texts;                // the text values of all rows, one after the other
    int m_rowCount = 0;
    int m_currentRow = 0;
};
