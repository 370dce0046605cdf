#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class QObject;
struct sqlite3;

// What the full check of a store file found.
struct StoreCheckResult
{
    QStringList problems; // SQLite's quick check, the first few; empty when the file is whole
    qint64 milliseconds = 0;

    [[nodiscard]] bool passed() const { return problems.isEmpty(); }
    // "文件已损坏: ...", as a store that fails the check at opening says.
    [[nodiscard]] QString damage() const;
};

// The full check of a store file (SQLite's quick check, which reads every page), at opening or
// left for later: then it runs beside the program in a thread of its own, on a connection of its
// own, and no write reaches the file before it has passed. A write that comes first waits for
// the check (and runs it, when it has not begun); after a damage every write fails with it.
class FileCheck
{
public:
    FileCheck() = default;
    ~FileCheck(); // a check under way is interrupted
    FileCheck(const FileCheck &) = delete;
    FileCheck &operator=(const FileCheck &) = delete;

    // The check on the connection `db`, now.
    [[nodiscard]] static StoreCheckResult run(sqlite3 *db);

    // The file `filePath` is checked later.
    void defer(const QString &filePath);
    // Begins the check left for later, in its thread; `done` gets its result on `receiver`'s
    // thread, unless `receiver` is gone or the check was interrupted first.
    void startInBackground(QObject *receiver, std::function<void(const StoreCheckResult &)> done);
    // Called before every write on the store's connection `db`: returns at once once the check
    // has passed or when none was left for later; raises AppError with the damage otherwise.
    void beforeWrite(sqlite3 *db);
    // The file failed the check: it is to be checked in full at the next opening.
    [[nodiscard]] bool foundDamage() const;
    // Interrupts a check under way in its thread and waits for the thread.
    void stop();

private:
    enum class State { None, Due, Running, Passed, Damaged };

    void finish(const StoreCheckResult &result);

    QString m_filePath;
    mutable std::mutex m_mutex;
    State m_state = State::None;
    std::atomic<bool> m_settled{true}; // None or Passed: writes go through without a lock
    StoreCheckResult m_result;
    std::thread m_thread;
    sqlite3 *m_checkConnection = nullptr; // the thread's, while it checks
    std::atomic<bool> m_interrupted{false};
};
