#pragma once

#include "base/prompts.h"

// The window's prompts: every question and notice of a run is a message box, every file question
// a file dialog, through the base's hooks (the real boxes, or an operator script's answers), with
// the words and at the moment the run gives them.
class BoxPrompts final : public Prompts
{
public:
    [[nodiscard]] Answer ask(const Question &question) override;
    [[nodiscard]] QString chooseFile(const FileRequest &request) override;
    void tell(const Notice &notice) override;

    // The one every window and the runs below them share.
    [[nodiscard]] static BoxPrompts &shared();

    // While a run that works without the seller at hand drives the others (the day's run), what
    // they ask and tell goes to its prompts instead of the boxes; nullptr ends that.
    void divertTo(Prompts *target) { m_diverted = target; }
    [[nodiscard]] bool isDiverted() const { return m_diverted != nullptr; }

private:
    Prompts *m_diverted = nullptr;
};
