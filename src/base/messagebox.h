#pragma once

#include "textutil/apperror.h"

#include <QFlags>
#include <QMetaType>
#include <QString>

#include <functional>

struct MessageRequest;

// Every box of the windows goes through here: their own messages and questions, and those of the
// runs below them, which ask and tell through their Prompts (base/prompts.h) and never call these;
// the window's prompts show them here. The program installs the real modal boxes as the default
// answerer at start-up; tests and the operator script install an answerer of their own that
// answers instead. Without any answerer a box is answered with no button.
class MessageBox
{
    Q_GADGET

public:
    enum Icon { NoIcon, Information, Warning, Critical, Question };
    Q_ENUM(Icon)

    enum Button {
        NoButton = 0x0,
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        Open = 0x10, // the batch question's "预览(&P)..."
    };
    Q_DECLARE_FLAGS(Buttons, Button)
    Q_FLAG(Buttons)

    using Answerer = std::function<Button(const MessageRequest &)>;
    using Observer = std::function<void(const MessageRequest &, Button)>;

    static Button show(const MessageRequest &request);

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

    // The real boxes, installed once at start-up.
    static void setDefaultAnswerer(Answerer answerer);
    // Answers instead of the real boxes; an empty answerer restores them.
    static void setAnswerer(Answerer answerer);
    // Told of every box and its answer (the operator script prints them).
    static void setObserver(Observer observer);

    [[nodiscard]] static QString notice() { return QStringLiteral("提示"); }

    // The caption a button carries in the real boxes ("是(&Y)", "否(&N)", "确定", "取消").
    [[nodiscard]] static QString buttonCaption(Button button);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MessageBox::Buttons)

struct MessageRequest
{
    QString text;
    QString caption;
    MessageBox::Icon icon = MessageBox::Information;
    MessageBox::Buttons buttons = MessageBox::Ok;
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
