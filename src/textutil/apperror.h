#pragma once

#include <QString>

#include <stdexcept>

// The one error type of the program. Every layer raises it with a message meant for the operator;
// the command that started the work catches it and shows the message.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    [[nodiscard]] const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
