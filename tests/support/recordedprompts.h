#pragma once

#include "base/prompts.h"
#include "textutil/programclosing.h"

#include <QList>

#include <functional>
#include <utility>

// The prompts of a run that a test drives without the windows. Every question and notice is kept
// as the message box the window would show for it, and the answerer answers it as it would
// answer that box; without an answerer a question goes unanswered. As the boxes, they show nothing
// while the program closes. File questions go to the file dialog's hook, which the tests answer
// (FileDialog::setNextFileName, FileDialog::setAnswerer).
class RecordedPrompts final : public Prompts
{
public:
    using Answerer = std::function<MessageBox::Button(const MessageRequest &)>;

    explicit RecordedPrompts(Answerer answerer = {})
        : m_answerer(std::move(answerer))
    {}

    void setAnswerer(Answerer answerer) { m_answerer = std::move(answerer); }

    [[nodiscard]] Answer ask(const Question &question) override
    {
        return AnswerOf(show(MessageRequestOf(question)));
    }
    [[nodiscard]] QString chooseFile(const FileRequest &request) override
    {
        return FileDialog::show(request);
    }
    void tell(const Notice &notice) override { show(MessageRequestOf(notice)); }

    // Every box, in the order shown.
    QList<MessageRequest> shown;

private:
    MessageBox::Button show(const MessageRequest &request)
    {
        if (ProgramClosing::isClosing())
            return MessageBox::NoButton;
        shown.append(request);
        return m_answerer ? m_answerer(request) : MessageBox::NoButton;
    }

    Answerer m_answerer;
};
