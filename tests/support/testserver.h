#pragma once

#include "store/store.h"
#include "textutil/keymaterial.h"

#include <QString>
#include <QStringList>

#include <memory>

// A private PostgreSQL server for the tests of one program: initdb into a temporary folder, the
// server on a Unix socket in that folder, stopped and removed when the program ends. PostgreSQL
// refuses to run as root, so under root the server runs as the package's "postgres" user, which
// owns the folder. Started on first use; the tests connect as the superuser "postgres" without a
// password, and as "seller" with the password TestServer::sellerPassword.
class TestServer
{
public:
    static constexpr auto sellerPassword = "seller-secret";

    // The one server of this program, started when first asked for; null with `error()` set when
    // it could not start.
    [[nodiscard]] static TestServer *instance();
    // Stops the shared server now, while the test's browsers still live; a test that uses the
    // browsers calls it from cleanupTestCase() rather than leaving it to the program's end.
    static void stopShared();
    [[nodiscard]] static QString error();
    // The tests' server skips flushing to disk; a measurement's flushes like the file does.
    // Takes effect for a server not started yet.
    static void setDurable(bool durable);

    // A new, empty database; returns its connection string (as the superuser).
    [[nodiscard]] QString createDatabase();
    // The connection string of `database` for `user`.
    [[nodiscard]] QString connection(const QString &database, const QString &user) const;
    // Runs one statement as the superuser on `database`; raises AppError on failure.
    void execute(const QString &database, const QString &sql) const;

    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

private:
    TestServer() = default;
    bool start();
    void stop();
    void stopAbandonedServers() const;

    QString m_root;      // owned by the server's user
    QString m_binFolder; // initdb, pg_ctl
    QStringList m_runAs; // "runuser -u postgres --" under root
    int m_databases = 0;
    bool m_running = false;
};

// The store tests' backend column: "sqlite" or "postgresql".
[[nodiscard]] QStringList TestBackends();

// A fresh store of `backend` as the program creates it: a database file in `dataFolder`, or a new
// database on the test server. Fails the test (QFAIL-style, via qFatal never) by raising AppError.
[[nodiscard]] std::unique_ptr<Store>
OpenTestStore(const QString &backend, const QString &dataFolder, const KeyMaterial &keys);
