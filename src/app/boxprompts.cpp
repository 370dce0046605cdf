#include "app/boxprompts.h"

Prompts::Answer BoxPrompts::ask(const Question &question)
{
    return AnswerOf(MessageBox::show(MessageRequestOf(question)));
}

QString BoxPrompts::chooseFile(const FileRequest &request)
{
    return FileDialog::show(request);
}

void BoxPrompts::tell(const Notice &notice)
{
    MessageBox::show(MessageRequestOf(notice));
}

BoxPrompts &BoxPrompts::shared()
{
    static BoxPrompts instance;
    return instance;
}
