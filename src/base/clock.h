#pragma once

#include <QDateTime>

// Where the program reads the time of day for what runs on a schedule (the timed run of the day,
// the shipping deadlines), so that a test sets the time instead of waiting for it.
class Clock
{
public:
    Clock() = default;
    virtual ~Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    [[nodiscard]] virtual QDateTime now() const = 0;

    // The computer's own clock.
    [[nodiscard]] static Clock &system();
};

// A clock that stands still until it is set or moved on: the tests' clock.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime now)
        : m_now(std::move(now))
    {}

    [[nodiscard]] QDateTime now() const override { return m_now; }
    void set(QDateTime now) { m_now = std::move(now); }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};
