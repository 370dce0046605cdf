#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class TfrmMain;

// Runs the operator script `steps` in this process. The script's prompts are installed before
// `openWindow` makes the main window it drives, so that every message box from then on goes to
// the script; what the script writes lands in `output` and `errors`. Returns the script's exit
// code; ends the test program when the script is still running after `timeoutMs`.
int RunScriptInProcess(const QString &steps, const std::function<TfrmMain *()> &openWindow,
                       QByteArray &output, QByteArray &errors, int timeoutMs);
