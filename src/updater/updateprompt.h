#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The updater's message boxes. A test installs an answerer, which then receives every box instead
// of the operator, so that no test ever shows a real one.
namespace UpdatePrompt {

struct Box
{
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
};

using Answerer = QMessageBox::StandardButton (*)(const Box &box);

// nullptr restores the real message boxes.
void setAnswerer(Answerer answerer);

// Shows the box, or hands it to the answerer, and returns the button chosen.
QMessageBox::StandardButton show(QWidget *parent, const Box &box);

} // namespace UpdatePrompt
