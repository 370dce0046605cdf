#include "base/messagebox.h"

#include "textutil/programclosing.h"

#include <QAbstractButton>
#include <QApplication>

namespace {
MessageBox::Answerer &answerer()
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

QMessageBox::StandardButton MessageBox::show(const MessageRequest &request)
{
    // A run that unwinds while the program closes has nobody left to tell; questions read as No.
    if (ProgramClosing::isClosing())
        return QMessageBox::NoButton;
    QMessageBox::StandardButton answer;
    if (answerer()) {
        answer = answerer()(request);
    } else {
        QMessageBox box(request.icon, request.caption, request.text, request.buttons,
                        QApplication::activeWindow());
        for (QAbstractButton *button : box.buttons())
            button->setText(buttonCaption(box.standardButton(button)));
        answer = static_cast<QMessageBox::StandardButton>(box.exec());
    }
    if (observer())
        observer()(request, answer);
    return answer;
}

void MessageBox::information(const QString &text, const QString &caption)
{
    show({text, caption, QMessageBox::Information, QMessageBox::Ok});
}

void MessageBox::warning(const QString &text, const QString &caption)
{
    show({text, caption, QMessageBox::Warning, QMessageBox::Ok});
}

void MessageBox::error(const QString &text, const QString &caption)
{
    show({text, caption, QMessageBox::Critical, QMessageBox::Ok});
}

void MessageBox::generalError(const QString &text)
{
    show({text, programTitle(), QMessageBox::Critical, QMessageBox::Ok});
}

void MessageBox::setProgramTitle(const QString &programTitle)
{
    title() = programTitle;
}

QString MessageBox::programTitle()
{
    return title().isEmpty() ? QApplication::applicationName() : title();
}

bool MessageBox::question(const QString &text, const QString &caption)
{
    return show({text, caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No}) ==
           QMessageBox::Yes;
}

void MessageBox::setAnswerer(Answerer newAnswerer)
{
    answerer() = std::move(newAnswerer);
}

void MessageBox::setObserver(Observer newObserver)
{
    observer() = std::move(newObserver);
}

QString MessageBox::buttonCaption(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return QStringLiteral("是(&Y)");
    case QMessageBox::No:
        return QStringLiteral("否(&N)");
    case QMessageBox::Ok:
        return QStringLiteral("确定");
    case QMessageBox::Cancel:
        return QStringLiteral("取消");
    case QMessageBox::Open:
        return QStringLiteral("预览(&P)...");
    default:
        return {};
    }
}
