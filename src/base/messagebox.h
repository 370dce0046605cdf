#pragma once

#include "textutil/apperror.h"

#include <QMessageBox>
#include <QString>

#include <functional>

// Every message, question and error of the program goes through here. The real boxes are modal
// QMessageBoxes; tests and the operator script install an answerer that answers instead.
struct MessageRequest
{
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

class MessageBox
{
public:
    using Answerer = std::function<QMessageBox::StandardButton(const MessageRequest &)>;
    using Observer = std::function<void(const MessageRequest &, QMessageBox::StandardButton)>;

    static QMessageBox::StandardButton show(const MessageRequest &request);

    // The program's usual boxes; the caption is "提示" unless given.
    static void information(const QString &text, const QString &caption = notice());
    static void warning(const QString &text, const QString &caption = notice());
    static void error(const QString &text, const QString &caption = notice());
    // The application's general error box: an error no command handles itself, with the
    // program's title as caption.
    static void generalError(const QString &text);
    // The program's title, for the general error box. It is not the application's display name,
    // which the window system would append to every window title.
    static void setProgramTitle(const QString &title);
    [[nodiscard]] static QString programTitle();
    // Yes/No with a question icon; true for Yes.
    [[nodiscard]] static bool question(const QString &text, const QString &caption = notice());

    // Replaces the real boxes; an empty answerer restores them.
    static void setAnswerer(Answerer answerer);
    // Told of every box and its answer (the operator script prints them).
    static void setObserver(Observer observer);

    [[nodiscard]] static QString notice() { return QStringLiteral("提示"); }

    // The caption a button carries in the real boxes ("是(&Y)", "否(&N)", "确定", "取消").
    [[nodiscard]] static QString buttonCaption(QMessageBox::StandardButton button);
};

// Runs a command of a window; an AppError it raises is shown in the general error box, and the
// window stays as it is.
template<typename Command>
void RunCommand(Command &&command)
{
    try {
        command();
    } catch (const AppError &error) {
        MessageBox::generalError(error.message());
    }
}
