#include "app/boxprompts.h"

Prompts::Answer BoxPrompts::ask(const Question &question)
{
    if (m_diverted)
        return m_diverted->ask(question);
    return AnswerOf(MessageBox::show(MessageRequestOf(question)));
}

QString BoxPrompts::chooseFile(const FileRequest &request)
{
    if (m_diverted)
        return m_diverted->chooseFile(request);
    return FileDialog::show(request);
}

void BoxPrompts::tell(const Notice &notice)
{
    if (m_diverted) {
        m_diverted->tell(notice);
        return;
    }
    MessageBox::show(MessageRequestOf(notice));
}

BoxPrompts &BoxPrompts::shared()
{
    static BoxPrompts instance;
    return instance;
}
