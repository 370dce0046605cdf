#include "messagebox.h"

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
} // namespace

QMessageBox::StandardButton MessageBox::show(const MessageRequest &request)
{
    QMessageBox::StandardButton answer;
    if (answerer()) {
        answer = answerer()(request);
    } else {
        QMessageBox box(request.icon, request.caption, request.text, request.buttons,
                        QApplication::activeWindow());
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
