#pragma once

#include "base/messagebox.h"

#include <QApplication>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the message boxes of a test from a queue and keeps every box it was shown. A box with
// no answer queued is answered with no button and remembered as unexpected.
class PromptRecorder
{
public:
    PromptRecorder()
    {
        MessageBox::setAnswerer([this](const MessageRequest &request) {
            shown.append(request);
            if (answers.isEmpty()) {
                unexpected.append(request.text);
                return MessageBox::NoButton;
            }
            return answers.dequeue();
        });
    }
    ~PromptRecorder() { MessageBox::setAnswerer({}); }
    PromptRecorder(const PromptRecorder &) = delete;
    PromptRecorder &operator=(const PromptRecorder &) = delete;

    [[nodiscard]] QString lastText() const
    {
        return shown.isEmpty() ? QString() : shown.last().text;
    }

    QQueue<MessageBox::Button> answers;
    QList<MessageRequest> shown;
    QStringList unexpected;
};

// Runs `trigger`, which is expected to show a modal window, and `inside` with that window while
// it shows. A window `inside` leaves open is closed, so a failed check cannot hang the test.
// Returns whether a modal window showed at all.
inline bool runModal(const std::function<void()> &trigger,
                     const std::function<void(QWidget *)> &inside)
{
    bool shown = false;
    QTimer timer; // dies with this call, so it never fires later
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        shown = true;
        inside(modal);
        if (modal && modal->isVisible())
            modal->close();
    });
    timer.start(0);
    trigger();
    QApplication::processEvents();
    return shown;
}
