#pragma once

#include <QDeadlineTimer>
#include <QObject>

class QEventLoop;

// Whether the program is closing. Every nested wait of the program (a pause, a wait for a page,
// for a page script's answer, for the cookie store) runs its event loop through runLoop(), which
// ends the loop when the program starts to close and refuses to run it afterwards. The run that
// waited then unwinds as it does on a cancel, control gets back to the application's own event
// loop, and the program ends. The state is set once and stays for the rest of the process.
class ProgramClosing : public QObject
{
    Q_OBJECT

public:
    // How long after the start of closing a page script's answer is still awaited: the engine
    // answers within milliseconds, so a run can still read a page that has already arrived.
    static constexpr int scriptGraceMs = 1500;

    [[nodiscard]] static bool isClosing();

    // Sets the state and ends every nested wait under way; asks nothing of the application.
    static void begin();
    // Sets the state, ends every nested wait under way and asks the application's event loop to
    // end with `exitCode`. The first request decides the code.
    static void endProgram(int exitCode);

    // Runs `loop` until it is quit, by its owner or by the program's closing. Returns false, at
    // once and without running the loop, once the program is closing.
    static bool runLoop(QEventLoop &loop);

    // While the program closes and its grace lasts: handles the events that come, waiting for
    // them at most until the grace ends. False once the grace is over (or when not closing).
    static bool pumpDuringGrace();

    // Emits closing() when the state is set.
    [[nodiscard]] static ProgramClosing &instance();

    // Back to "not closing", for a test process that goes on after a closing it played through.
    static void resetForTesting();

signals:
    void closing();

private:
    ProgramClosing() = default;

    bool m_closing = false;
    QDeadlineTimer m_scriptGrace;
};
