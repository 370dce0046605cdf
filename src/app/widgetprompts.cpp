#include "app/widgetprompts.h"

#include "base/filedialog.h"
#include "base/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <utility>

namespace {
constexpr std::pair<MessageBox::Button, QMessageBox::StandardButton> buttonPairs[] = {
    {MessageBox::Ok, QMessageBox::Ok},
    {MessageBox::Cancel, QMessageBox::Cancel},
    {MessageBox::Yes, QMessageBox::Yes},
    {MessageBox::No, QMessageBox::No},
    {MessageBox::Open, QMessageBox::Open}};

QMessageBox::Icon widgetIcon(MessageBox::Icon icon)
{
    switch (icon) {
    case MessageBox::Information:
        return QMessageBox::Information;
    case MessageBox::Warning:
        return QMessageBox::Warning;
    case MessageBox::Critical:
        return QMessageBox::Critical;
    case MessageBox::Question:
        return QMessageBox::Question;
    case MessageBox::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons widgetButtons(MessageBox::Buttons buttons)
{
    QMessageBox::StandardButtons result;
    for (const auto &[ours, widgets] : buttonPairs) {
        if (buttons.testFlag(ours))
            result |= widgets;
    }
    return result;
}

MessageBox::Button ourButton(QMessageBox::StandardButton button)
{
    for (const auto &[ours, widgets] : buttonPairs) {
        if (button == widgets)
            return ours;
    }
    return MessageBox::NoButton;
}

MessageBox::Button ExecMessageBox(const MessageRequest &request)
{
    QMessageBox box(widgetIcon(request.icon), request.caption, request.text,
                    widgetButtons(request.buttons), QApplication::activeWindow());
    for (QAbstractButton *button : box.buttons())
        button->setText(MessageBox::buttonCaption(ourButton(box.standardButton(button))));
    return ourButton(static_cast<QMessageBox::StandardButton>(box.exec()));
}

QString ExecFileDialog(const FileRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setAcceptMode(request.kind == FileRequest::Save ? QFileDialog::AcceptSave
                                                           : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == FileRequest::Save ? QFileDialog::AnyFile
                                                         : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Shows "csv 文件(*.csv)" rather than the pattern list that follows it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(FileDialog::qtNameFilter(request.filter));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
} // namespace

void InstallWidgetPrompts()
{
    MessageBox::setDefaultAnswerer(&ExecMessageBox);
    FileDialog::setDefaultAnswerer(&ExecFileDialog);
}
