#include "sqliteshell.h"

#include "store/store.h"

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

std::vector<RunTiming> SqliteShell::queryTimings(const QString &database, const QStringList &lines,
                                                 int repeats) const
{
    QString script =
        u".output /dev/null\nPRAGMA cache_size=-%1;\n.timer on\n"_s.arg(Store::pageCacheKiB);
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
