#include "updater/updateprompt.h"

namespace UpdatePrompt {

namespace {
Answerer installedAnswerer = nullptr;
} // namespace

void setAnswerer(Answerer answerer)
{
    installedAnswerer = answerer;
}

QMessageBox::StandardButton show(QWidget *parent, const Box &box)
{
    if (installedAnswerer)
        return installedAnswerer(box);
    QMessageBox messageBox(box.icon, box.caption, box.text, box.buttons, parent);
    return static_cast<QMessageBox::StandardButton>(messageBox.exec());
}

} // namespace UpdatePrompt
