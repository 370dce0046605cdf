#pragma once

#include "base/filedialog.h"
#include "base/messagebox.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QIODevice;
class QMainWindow;

// A plain-text script of operator steps, one a line, run against the live windows by object name
// (see the README for the steps). Every message box is answered from the script's queue of
// answers instead of being shown, and written to the output as one line. A failed step writes
// why to the error output and asks to end the program with status 1; "quit" closes the main
// window and asks to end it with status 0.
//
// Steps run from the event loop, one every few milliseconds; a step that opens a modal dialog
// does not hold up the next ones, which run inside the dialog's loop.
class OperatorScript : public QObject
{
    Q_OBJECT

public:
    // One step of the vocabulary (defined with the vocabulary).
    struct StepKind;
    struct Step
    {
        int lineNumber = 0;
        QString line;
        const StepKind *kind = nullptr;
        QString rest; // the line after the step's name and its separating blanks
    };

    // Nullptr with `problem` set for an unreadable file or an unknown or incomplete step.
    [[nodiscard]] static std::unique_ptr<OperatorScript> fromFile(const QString &path,
                                                                  QString *problem);
    [[nodiscard]] static std::unique_ptr<OperatorScript> fromText(const QString &text,
                                                                  QString *problem);
    ~OperatorScript() override;

    // Where the box lines and the failures go (standard output and standard error by default).
    void setOutput(QIODevice *output, QIODevice *errorOutput);
    // Takes over the message boxes and the open and save dialogs from now on.
    void installPrompts();

    // The text of a box line: caption, text (line breaks as "\n") and answer, tab-separated.
    [[nodiscard]] static QString boxLine(const MessageRequest &request, const QString &answer);

    [[nodiscard]] bool isFinished() const { return m_finished; }
    [[nodiscard]] int exitCode() const { return m_exitCode; }

public slots:
    void start(QMainWindow *mainWindow);

signals:
    // The script has ended: failed (1), quit or ran out of steps (0).
    void finished(int exitCode);
    // A failed step or "quit" ends the program with this status.
    void programEndRequested(int exitCode);

private:
    using Condition = std::function<bool()>;

    explicit OperatorScript(std::vector<Step> steps);

    // Every step the script knows, with its argument check and its action.
    [[nodiscard]] static const std::vector<StepKind> &vocabulary();

    void tick();
    void scheduleTick();
    void runStep(const Step &step);
    void waitFor(Condition condition, int seconds, std::function<QString()> whyNot);
    void fail(const QString &reason);
    void finish(int exitCode);
    void write(QIODevice *device, const QString &line);

    MessageBox::Button answerBox(const MessageRequest &request);
    QString answerFileDialog(const FileRequest &request);

    // The steps.
    void click(const QString &name);
    void set(const QString &name, const QString &text);
    void check(const QString &name, bool on);
    void select(const QString &name, const QStringList &rows);
    void tickRow(const QString &name, const QString &row, bool on);
    void sortList(const QString &name, int column);
    void expect(const QString &name, const QString &text, int seconds);
    void dump(const QString &name, const QString &fileName);
    void writeColumns(const QString &name, const QString &fileName);
    void resizeWindow(int width, int height);
    void screenshot(const QString &fileName);
    void quit();

    [[nodiscard]] QObject *find(const QString &name) const;
    [[nodiscard]] QObject *findOrFail(const QString &name);
    [[nodiscard]] QAbstractItemView *findList(const QString &name);

    std::vector<Step> m_steps;
    size_t m_next = 0;
    const Step *m_current = nullptr;
    QPointer<QMainWindow> m_mainWindow;
    QQueue<QString> m_answers;
    QQueue<QString> m_fileNames; // an empty name cancels the dialog
    Condition m_waitCondition;
    std::function<QString()> m_waitFailure;
    QDeadlineTimer m_waitDeadline;
    bool m_started = false;
    bool m_finished = false;
    int m_exitCode = 0;
    std::unique_ptr<QIODevice> m_standardOutput;
    std::unique_ptr<QIODevice> m_standardError;
    QIODevice *m_output = nullptr;
    QIODevice *m_errorOutput = nullptr;
};
