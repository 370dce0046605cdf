#include "base/messagebox.h"

#include "textutil/programclosing.h"

#include <QCoreApplication>

namespace {
MessageBox::Answerer &answerer()
{
    static MessageBox::Answerer instance;
    return instance;
}

MessageBox::Answerer &defaultAnswerer()
{
    static MessageBox::Answerer instance;
    return instance;
}

MessageBox::Observer &observer()
{
    static MessageBox::Observer instance;
    return instance;
}

QString &title()
{
    static QString instance;
    return instance;
}
} // namespace

MessageBox::Button MessageBox::show(const MessageRequest &request)
{
    // A run that unwinds while the program closes has nobody left to tell; questions read as No.
    if (ProgramClosing::isClosing())
        return NoButton;
    Button answer = NoButton;
    if (answerer())
        answer = answerer()(request);
    else if (defaultAnswerer())
        answer = defaultAnswerer()(request);
    if (observer())
        observer()(request, answer);
    return answer;
}

void MessageBox::information(const QString &text, const QString &caption)
{
    show({text, caption, Information, Ok});
}

void MessageBox::warning(const QString &text, const QString &caption)
{
    show({text, caption, Warning, Ok});
}

void MessageBox::error(const QString &text, const QString &caption)
{
    show({text, caption, Critical, Ok});
}

void MessageBox::generalError(const QString &text)
{
    show({text, programTitle(), Critical, Ok});
}

void MessageBox::setProgramTitle(const QString &programTitle)
{
    title() = programTitle;
}

QString MessageBox::programTitle()
{
    return title().isEmpty() ? QCoreApplication::applicationName() : title();
}

bool MessageBox::question(const QString &text, const QString &caption)
{
    return show({text, caption, Question, Yes | No}) == Yes;
}

void MessageBox::setDefaultAnswerer(Answerer newAnswerer)
{
    defaultAnswerer() = std::move(newAnswerer);
}

void MessageBox::setAnswerer(Answerer newAnswerer)
{
    answerer() = std::move(newAnswerer);
}

void MessageBox::setObserver(Observer newObserver)
{
    observer() = std::move(newObserver);
}

QString MessageBox::buttonCaption(Button button)
{
    switch (button) {
    case Yes:
        return QStringLiteral("是(&Y)");
    case No:
        return QStringLiteral("否(&N)");
    case Ok:
        return QStringLiteral("确定");
    case Cancel:
        return QStringLiteral("取消");
    case Open:
        return QStringLiteral("预览(&P)...");
    default:
        return {};
    }
}
