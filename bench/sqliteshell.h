#pragma once

#include "ordergenerator.h"
#include "runtiming.h"

#include <QString>
#include <QStringList>

#include <vector>

// The sqlite3 command-line shell as the baseline of the store's benchmarks: the same statements
// on the same file, run by SQLite's own program.
class SqliteShell
{
public:
    // `program` empty: the sqlite3 found on the PATH. Ends the benchmark when there is none.
    explicit SqliteShell(QString program = QString());

    // Runs `script` on `database`; returns its standard output. Ends the benchmark on a failure.
    QString run(const QString &database, const QString &script) const;

    // The columns of `table` in `database`, in the table's order.
    [[nodiscard]] QStringList columnsOf(const QString &database, const QString &table) const;

    // Writes `rows` to `csvPath` for an `.import` into `table`, in the column order `table` has in
    // `database`. Ends the benchmark when a column has no value in a row, so that a column added
    // to the table cannot leave the baseline behind.
    void writeImportFile(const QString &database, const QString &table,
                         const QList<ColumnValues> &rows, const QString &csvPath) const;

    // `repeats` runs of the statement (after one that warms the cache) with the store's page
    // cache and the output thrown away, as the shell's own timer reports them.
    [[nodiscard]] std::vector<RunTiming> queryTimings(const QString &database,
                                                      const QStringList &lines, int repeats) const;

private:
    QString m_program;
};
