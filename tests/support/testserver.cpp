#include "support/testserver.h"

#include "textutil/apperror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <libpq-fe.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
QString &startError()
{
    static QString error;
    return error;
}

bool &durable()
{
    static bool durable = false;
    return durable;
}

std::unique_ptr<TestServer> &theServer()
{
    static std::unique_ptr<TestServer> server;
    return server;
}

// Runs a command; false with its output in `error` when it fails.
bool run(const QStringList &command, QString &error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = command.join(u' ') + u": "_s + QString::fromLocal8Bit(process.readAll()) +
                process.errorString();
        return false;
    }
    return true;
}

QString binFolder()
{
    QProcess config;
    config.start(u"pg_config"_s, {u"--bindir"_s});
    if (config.waitForFinished() && config.exitCode() == 0) {
        const QString folder = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        if (QFile::exists(folder + u"/initdb"_s))
            return folder;
    }
    // Debian's pg_config may name the client's folder; the server's is under the version.
    QDir versions(u"/usr/lib/postgresql"_s);
    const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const QString folder = versions.filePath(*it + u"/bin"_s);
        if (QFile::exists(folder + u"/initdb"_s))
            return folder;
    }
    return {};
}
} // namespace

TestServer *TestServer::instance()
{
    std::unique_ptr<TestServer> &server = theServer();
    if (!server && startError().isEmpty()) {
        std::unique_ptr<TestServer> started(new TestServer);
        if (started->start()) {
            server = std::move(started);
            // Stopped with the program, before the Qt objects go.
            qAddPostRoutine([] { theServer().reset(); });
        }
    }
    return server.get();
}

void TestServer::stopShared()
{
    theServer().reset();
}

QString TestServer::error()
{
    return startError();
}

void TestServer::setDurable(bool isDurable)
{
    durable() = isDurable;
}

bool TestServer::start()
{
    QString &error = startError();
    m_binFolder = binFolder();
    if (m_binFolder.isEmpty()) {
        error = u"no PostgreSQL server programs (initdb) found"_s;
        return false;
    }
    if (geteuid() == 0)
        m_runAs = {u"runuser"_s, u"-u"_s, u"postgres"_s, u"--"_s};
    stopAbandonedServers();
    m_root =
        QDir::tempPath() + u"/dorrik-pg-"_s + QString::number(QCoreApplication::applicationPid());
    QDir(m_root).removeRecursively();
    if (!QDir().mkpath(m_root)) {
        error = u"cannot create "_s + m_root;
        return false;
    }
    if (geteuid() == 0 && !run({u"chown"_s, u"postgres:postgres"_s, m_root}, error))
        return false;
    QFile::setPermissions(m_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = m_root + u"/data"_s;
    if (!run(m_runAs + QStringList{m_binFolder + u"/initdb"_s, u"-D"_s, data, u"-U"_s,
                                   u"postgres"_s, u"-E"_s, u"UTF8"_s, u"--locale=C"_s,
                                   u"--no-sync"_s, u"--auth-local=trust"_s,
                                   u"--auth-host=reject"_s},
             error))
        return false;
    // The superuser without a password, everyone else with one.
    QFile hba(data + u"/pg_hba.conf"_s);
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    hba.write("local all postgres trust\nlocal all all scram-sha-256\n");
    hba.close();
    // No TCP port at all: only the socket in the private folder.
    if (!run(m_runAs + QStringList{m_binFolder + u"/pg_ctl"_s, u"-D"_s, data, u"-l"_s,
                                   m_root + u"/server.log"_s, u"-w"_s, u"-o"_s,
                                   u"-k "_s + m_root + u" -c listen_addresses=''"_s +
                                       (durable() ? QString() : u" -F -c full_page_writes=off"_s),
                                   u"start"_s},
             error))
        return false;
    m_running = true;
    try {
        execute(u"postgres"_s, u"CREATE ROLE seller LOGIN CREATEDB PASSWORD '%1'"_s.arg(
                                   QLatin1StringView(sellerPassword)));
    } catch (const AppError &failure) {
        error = failure.message();
        return false;
    }
    return true;
}

// A test program that was killed left its server running: stopped when its process is gone.
void TestServer::stopAbandonedServers() const
{
    const QDir temp(QDir::tempPath());
    for (const QString &name : temp.entryList({u"dorrik-pg-*"_s}, QDir::Dirs)) {
        const qint64 pid = name.section(u'-', 2).toLongLong();
        if (pid <= 0 || QDir(u"/proc/%1"_s.arg(pid)).exists())
            continue;
        const QString root = temp.filePath(name);
        QString error;
        if (QFile::exists(root + u"/data/postmaster.pid"_s))
            run(m_runAs + QStringList{m_binFolder + u"/pg_ctl"_s, u"-D"_s, root + u"/data"_s,
                                      u"-m"_s, u"immediate"_s, u"-w"_s, u"stop"_s},
                error);
        QDir(root).removeRecursively();
    }
}

void TestServer::stop()
{
    if (m_running) {
        QString error;
        run(m_runAs + QStringList{m_binFolder + u"/pg_ctl"_s, u"-D"_s, m_root + u"/data"_s, u"-m"_s,
                                  u"immediate"_s, u"-w"_s, u"stop"_s},
            error);
        m_running = false;
    }
    if (!m_root.isEmpty())
        QDir(m_root).removeRecursively();
}

TestServer::~TestServer()
{
    stop();
}

QString TestServer::connection(const QString &database, const QString &user) const
{
    return u"host=%1 dbname=%2 user=%3"_s.arg(m_root, database, user);
}

void TestServer::execute(const QString &database, const QString &sql) const
{
    PGconn *server = PQconnectdb(connection(database, u"postgres"_s).toUtf8().constData());
    const auto finish = qScopeGuard([server] { PQfinish(server); });
    if (PQstatus(server) != CONNECTION_OK)
        throw AppError(QString::fromUtf8(PQerrorMessage(server)));
    PGresult *result = PQexec(server, sql.toUtf8().constData());
    const bool ok =
        PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    if (!ok)
        throw AppError(QString::fromUtf8(PQerrorMessage(server)));
}

QString TestServer::createDatabase()
{
    const QString name = u"store%1"_s.arg(++m_databases);
    execute(u"postgres"_s, u"CREATE DATABASE "_s + name + u" OWNER seller"_s);
    return connection(name, u"postgres"_s);
}

QStringList TestBackends()
{
    return {u"sqlite"_s, u"postgresql"_s};
}

std::unique_ptr<Store> OpenTestStore(const QString &backend, const QString &dataFolder,
                                     const KeyMaterial &keys)
{
    if (backend != u"postgresql"_s)
        return Store::open(dataFolder, keys);
    TestServer *server = TestServer::instance();
    if (!server)
        throw AppError(u"PostgreSQL test server: "_s + TestServer::error());
    return Store::openServer(server->createDatabase());
}
