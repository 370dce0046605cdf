#include "sqliteshell.h"

#include "store/store.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &message)
{
    QTextStream(stderr) << "sqlite3 shell: " << message << Qt::endl;
    std::exit(2);
}

QString csvField(const QString &value)
{
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n'))
        return value;
    QString quoted = value;
    return u'"' + quoted.replace(u'"', u"\"\""_s) + u'"';
}

} // namespace

SqliteShell::SqliteShell(QString program)
    : m_program(program.isEmpty() ? QStandardPaths::findExecutable(u"sqlite3"_s)
                                  : std::move(program))
{
    if (m_program.isEmpty())
        fail(u"not installed (Debian package sqlite3)"_s);
}

QString SqliteShell::run(const QString &database, const QString &script) const
{
    QProcess shell;
    shell.start(m_program, {u"-batch"_s, database});
    if (!shell.waitForStarted())
        fail(u"cannot start "_s + m_program);
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    const QString errors = QString::fromUtf8(shell.readAllStandardError());
    if (shell.exitCode() != 0 || !errors.isEmpty())
        fail(errors);
    return QString::fromUtf8(shell.readAllStandardOutput());
}

QStringList SqliteShell::columnsOf(const QString &database, const QString &table) const
{
    const QStringList columns =
        run(database, u"select name from pragma_table_info('%1');"_s.arg(table))
            .split(u'\n', Qt::SkipEmptyParts);
    if (columns.isEmpty())
        fail(u"no table "_s + table);
    return columns;
}

void SqliteShell::writeImportFile(const QString &database, const QString &table,
                                  const QList<ColumnValues> &rows, const QString &csvPath) const
{
    const QStringList columns = columnsOf(database, table);
    QFile file(csvPath);
    if (!file.open(QIODevice::WriteOnly))
        fail(u"cannot write "_s + csvPath);
    QTextStream stream(&file);
    for (const ColumnValues &row : rows) {
        QStringList fields;
        for (const QString &column : columns) {
            const auto value = row.constFind(column);
            if (value == row.cend())
                fail(u"the rows for %1 have no value for its column %2"_s.arg(table, column));
            fields.append(csvField(*value));
        }
        stream << fields.join(u',') << '\n';
    }
}

std::vector<RunTiming> SqliteShell::queryTimings(const QString &database, const QStringList &lines,
                                                 int repeats) const
{
    QString script =
        u".output /dev/null\nPRAGMA cache_size=-%1;\nPRAGMA mmap_size=%2;\n.timer on\n"_s
            .arg(Store::pageCacheKiB)
            .arg(Store::mappedBytes);
    for (int run = 0; run <= repeats; ++run)
        script += lines.join(u"\r\n"_s) + u";\n"_s;
    static const QRegularExpression runTime(
        u"Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+)"_s);
    std::vector<RunTiming> timings;
    auto matches = runTime.globalMatch(this->run(database, script));
    if (matches.hasNext())
        matches.next(); // the warming run
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        timings.push_back({match.captured(1).toDouble() * 1000,
                           (match.captured(2).toDouble() + match.captured(3).toDouble()) * 1000});
    }
    if (timings.size() != static_cast<std::size_t>(repeats))
        fail(u"no run times reported"_s);
    return timings;
}
