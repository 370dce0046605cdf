#pragma once

#include "base/filedialog.h"
#include "base/messagebox.h"

#include <QString>

// A sentence for the seller, with its weight: a window shows it in a box with the matching icon,
// a run without a seller keeps it in its report.
struct Notice
{
    enum class Kind { Information, Warning, Error };

    Kind kind = Kind::Information;
    QString text;

    [[nodiscard]] bool isEmpty() const { return text.isEmpty(); }
    [[nodiscard]] static Notice information(QString text)
    {
        return {Kind::Information, std::move(text)};
    }
    [[nodiscard]] static Notice warning(QString text) { return {Kind::Warning, std::move(text)}; }
    [[nodiscard]] static Notice error(QString text) { return {Kind::Error, std::move(text)}; }
};

// How a run below the windows ended, for its caller to read: whether it did its work, and the
// sentence the seller was told at its end (what was done, or why not).
struct RunOutcome
{
    enum class Ending {
        Done,       // the run did its work
        NotStarted, // refused, declined, or nothing to do: nothing changed
        Cancelled,  // the seller cancelled it; the notice says what stays
        Failed      // it stopped on a failure; the notice says which and what stays
    };

    Ending ending = Ending::NotStarted;
    Notice notice; // empty when the run said nothing at its end

    [[nodiscard]] bool done() const { return ending == Ending::Done; }
};

// What a run below the windows asks the seller before or during its work, and what it tells them
// when it has something to say: a run never shows a window itself. The window implements it with
// its boxes and dialogs; a test answers from its script, and a run without a seller answers by
// its settings and keeps what it is told for its report.
class Prompts
{
public:
    enum class Answer {
        None, // not answered (the program closes): read as neither yes nor no
        Yes,
        No,
        Preview // the seller asked to see what the run will do first; the run asks again
    };
    struct Question
    {
        QString text;
        bool offersPreview = false;
    };

    Prompts() = default;
    virtual ~Prompts() = default;
    Prompts(const Prompts &) = delete;
    Prompts &operator=(const Prompts &) = delete;

    [[nodiscard]] virtual Answer ask(const Question &question) = 0;
    // The file the seller chose to open or to save to; empty when none.
    [[nodiscard]] virtual QString chooseFile(const FileRequest &request) = 0;
    virtual void tell(const Notice &notice) = 0;

    // A question answered yes or no: true for yes.
    [[nodiscard]] bool confirm(const QString &question) { return ask({question}) == Answer::Yes; }
    // Tells the outcome's notice, if any, and hands the outcome on: how a run ends.
    RunOutcome report(RunOutcome outcome)
    {
        if (!outcome.notice.isEmpty())
            tell(outcome.notice);
        return outcome;
    }
};

// The box a question or a notice is shown in (caption "提示"), and the answer its button gives:
// the window's prompts and the tests' speak the same boxes.
[[nodiscard]] MessageRequest MessageRequestOf(const Prompts::Question &question);
[[nodiscard]] MessageRequest MessageRequestOf(const Notice &notice);
[[nodiscard]] Prompts::Answer AnswerOf(MessageBox::Button button);
