#include "base/prompts.h"

MessageRequest MessageRequestOf(const Prompts::Question &question)
{
    MessageBox::Buttons buttons = MessageBox::Yes | MessageBox::No;
    if (question.offersPreview)
        buttons |= MessageBox::Open;
    return {question.text, MessageBox::notice(), MessageBox::Question, buttons};
}

MessageRequest MessageRequestOf(const Notice &notice)
{
    switch (notice.kind) {
    case Notice::Kind::Information:
        break;
    case Notice::Kind::Warning:
        return {notice.text, MessageBox::notice(), MessageBox::Warning, MessageBox::Ok};
    case Notice::Kind::Error:
        return {notice.text, MessageBox::notice(), MessageBox::Critical, MessageBox::Ok};
    }
    return {notice.text, MessageBox::notice(), MessageBox::Information, MessageBox::Ok};
}

Prompts::Answer AnswerOf(MessageBox::Button button)
{
    switch (button) {
    case MessageBox::Yes:
        return Prompts::Answer::Yes;
    case MessageBox::No:
        return Prompts::Answer::No;
    case MessageBox::Open:
        return Prompts::Answer::Preview;
    default:
        return Prompts::Answer::None;
    }
}
