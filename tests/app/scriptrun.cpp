#include "scriptrun.h"

#include "mainwindow.h"
#include "operatorscript.h"

#include <QBuffer>
#include <QSignalSpy>

#include <memory>

int RunScriptInProcess(const QString &steps, const std::function<TfrmMain *()> &openWindow,
                       QByteArray &output, QByteArray &errors, int timeoutMs)
{
    QString problem;
    const std::unique_ptr<OperatorScript> script = OperatorScript::fromText(steps, &problem);
    if (!script)
        qFatal("%s", qPrintable(problem));
    QBuffer outputBuffer(&output);
    QBuffer errorBuffer(&errors);
    outputBuffer.open(QIODevice::WriteOnly);
    errorBuffer.open(QIODevice::WriteOnly);
    script->setOutput(&outputBuffer, &errorBuffer);
    script->installPrompts();

    TfrmMain *window = openWindow();
    QSignalSpy finished(script.get(), &OperatorScript::finished);
    script->start(window);
    if (!finished.wait(timeoutMs))
        qFatal("the script did not finish");
    return script->exitCode();
}
