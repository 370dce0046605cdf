#include "textutil/programclosing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

ProgramClosing &ProgramClosing::instance()
{
    static ProgramClosing notifier;
    return notifier;
}

bool ProgramClosing::isClosing()
{
    return instance().m_closing;
}

void ProgramClosing::begin()
{
    ProgramClosing &state = instance();
    if (state.m_closing)
        return;
    state.m_closing = true;
    state.m_scriptGrace = QDeadlineTimer(scriptGraceMs);
    emit state.closing();
}

void ProgramClosing::endProgram(int exitCode)
{
    if (isClosing())
        return;
    begin();
    QCoreApplication::exit(exitCode);
}

bool ProgramClosing::runLoop(QEventLoop &loop)
{
    if (isClosing())
        return false;
    connect(&instance(), &ProgramClosing::closing, &loop, &QEventLoop::quit, Qt::UniqueConnection);
    // A loop refuses to run (-1) once the application was asked to end by some other way than
    // endProgram(); that is a closing as well.
    if (loop.exec() == -1)
        begin();
    return !isClosing();
}

bool ProgramClosing::pumpDuringGrace()
{
    const ProgramClosing &state = instance();
    if (!state.m_closing || state.m_scriptGrace.hasExpired())
        return false;
    // The application's loop has been told to end, so no event loop runs any more: the events
    // are handled here directly, and the timer bounds the wait for the next one.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.start(int(state.m_scriptGrace.remainingTime()));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !state.m_scriptGrace.hasExpired();
}

void ProgramClosing::resetForTesting()
{
    instance().m_closing = false;
}
