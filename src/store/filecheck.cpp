#include "store/filecheck.h"

#include "textutil/apperror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
// The problems the check names at most.
constexpr qsizetype problemsShown = 5;
} // namespace

QString StoreCheckResult::damage() const
{
    return u"文件已损坏: "_s + problems.join(u"; "_s);
}

FileCheck::~FileCheck()
{
    stop();
}

StoreCheckResult FileCheck::run(sqlite3 *db)
{
    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            lines.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        // A damaged page the check cannot read past stops the check itself.
        if (rc != SQLITE_DONE)
            lines = {QString::fromUtf8(sqlite3_errmsg(db))};
    } else {
        lines = {QString::fromUtf8(sqlite3_errmsg(db))};
    }
    sqlite3_finalize(statement);
    StoreCheckResult result;
    if (lines != QStringList{u"ok"_s})
        result.problems = lines.mid(0, problemsShown);
    result.milliseconds = timer.elapsed();
    return result;
}

void FileCheck::defer(const QString &filePath)
{
    const std::lock_guard lock(m_mutex);
    m_filePath = filePath;
    m_state = State::Due;
    m_settled = false;
}

bool FileCheck::foundDamage() const
{
    const std::lock_guard lock(m_mutex);
    return m_state == State::Damaged;
}

void FileCheck::finish(const StoreCheckResult &result)
{
    const std::lock_guard lock(m_mutex);
    m_result = result;
    m_state = result.passed() ? State::Passed : State::Damaged;
    m_settled = result.passed();
}

void FileCheck::startInBackground(QObject *receiver,
                                  std::function<void(const StoreCheckResult &)> done)
{
    const QPointer<QObject> target(receiver);
    const auto report = [target, done](const StoreCheckResult &result) {
        // Delivered through the application, which outlives the receiver.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, done, result] {
                if (target)
                    done(result);
            },
            Qt::QueuedConnection);
    };
    std::unique_lock lock(m_mutex);
    switch (m_state) {
    case State::None:
    case State::Running:
        return;
    case State::Passed:
    case State::Damaged:
        report(m_result); // a write came first and had it run
        return;
    case State::Due:
        break;
    }
    m_state = State::Running;
    const QByteArray path = m_filePath.toUtf8();
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join(); // one that ended without a verdict
    m_thread = std::thread([this, path, report] {
        sqlite3 *db = nullptr;
        StoreCheckResult result;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK) {
            {
                const std::lock_guard registered(m_mutex);
                m_checkConnection = db;
            }
            if (!m_interrupted)
                result = run(db);
            const std::lock_guard unregistered(m_mutex);
            m_checkConnection = nullptr;
        } else {
            // No verdict on the file: the next write checks it on the store's own connection.
            sqlite3_close(db);
            const std::lock_guard due(m_mutex);
            m_state = State::Due;
            return;
        }
        sqlite3_close(db);
        if (m_interrupted)
            return; // the store is closing: the check has no verdict
        finish(result);
        report(result);
    });
}

void FileCheck::beforeWrite(sqlite3 *db)
{
    if (m_settled)
        return;
    std::unique_lock lock(m_mutex);
    if (m_state == State::Running && m_thread.joinable()) {
        lock.unlock();
        m_thread.join();
        lock.lock();
    }
    if (m_state == State::Due) { // not begun, or begun without a verdict
        m_state = State::Running;
        lock.unlock();
        finish(run(db));
        lock.lock();
    }
    if (m_state == State::Damaged)
        throw AppError(m_result.damage());
}

void FileCheck::stop()
{
    m_interrupted = true;
    {
        const std::lock_guard lock(m_mutex);
        if (m_checkConnection)
            sqlite3_interrupt(m_checkConnection);
    }
    if (m_thread.joinable())
        m_thread.join();
}
