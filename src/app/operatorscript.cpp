/*
 * Parses a text script into steps and plays them against the running Qt windows, finding widgets
 * by object name or caption. Lines are checked against the vocabulary table while the script is
 * read, so a malformed script yields no object at all; the table's functions later call the
 * methods below from a timer. Message boxes and file dialogs are answered from two queues that
 * steps fill, so an answer has to be queued before its box opens. A step that must wait leaves a
 * condition that later ticks poll until it holds or its deadline passes. The first failure ends
 * the run with exit code 1.
 */
#include "app/operatorscript.h"

#include "app/columnfitter.h"
#include "base/busyregistry.h"
#include "textutil/programclosing.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Also the pace at which a waiting step polls its condition; the step after a finished wait starts
// one tick later.
constexpr int tickMilliseconds = 50;
// The limit of a plain expect; expect-within brings its own.
constexpr int expectSeconds = 10;
constexpr int waitIdleSeconds = 120;

// The first blank-separated word of `text` and what follows the blanks after it.
QPair<QString, QString> splitFirst(const QString &text)
{
    // A tab ends the first word as a space does. Text that starts with a blank gives an empty
    // first word, which is why fromText strips the front of a line first.
    const qsizetype blank = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank < 0)
        return {text, QString()};
    // Just the blanks between the two parts are dropped. "edit  a b " gives "edit" and "a b ", so
    // the trailing blank reaches a step such as set.
    qsizetype restStart = blank;
    while (restStart < text.size() && text.at(restStart).isSpace())
        ++restStart;
    return {text.left(blank), text.mid(restStart)};
}

// The rest of a step split into a name and a final "on" or "off".
std::optional<QPair<QString, bool>> splitOnOff(const QString &rest)
{
    // Splitting at the last space lets the name hold spaces: "Show all on" gives "Show all" and
    // true. A lone "on" has no name and is refused, and a space after the state leaves an empty
    // state, which is refused too.
    const qsizetype blank = rest.lastIndexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    const QString state = rest.mid(blank + 1).trimmed();
    if (state != QLatin1String("on") && state != QLatin1String("off"))
        return std::nullopt;
    return QPair<QString, bool>{rest.left(blank).trimmed(), state == QLatin1String("on")};
}

// Takes its argument by value because QString::remove edits in place. Every ampersand goes, not
// just the one before the shortcut letter.
QString withoutMnemonic(QString caption)
{
    return caption.remove(u'&');
}

// The exact comparison lets a script spell the ampersand out. Otherwise the caption alone loses
// its ampersands: "&Save " matches "Save", while a wanted "&Save" needs the identical caption.
bool captionMatches(const QString &caption, const QString &wanted)
{
    return caption == wanted || withoutMnemonic(caption).trimmed() == wanted.trimmed();
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// The foreground role may hold a colour or a brush, so both are tried. A cell without a foreground
// converts to a default brush, whose colour is black, and is named "black". Colours without a name
// here come out as #rrggbb.
QString colourName(const QVariant &foreground)
{
    QColor colour = foreground.value<QColor>();
    if (!colour.isValid())
        colour = foreground.value<QBrush>().color();
    if (!colour.isValid() || colour == QColor(Qt::black))
        return QStringLiteral("black");
    if (colour == QColor(Qt::red))
        return QStringLiteral("red");
    if (colour == QColor(0, 0, 128))
        return QStringLiteral("navy");
    return colour.name();
}

// The text a step compares against: caption, text, current item or window title.
std::optional<QString> shownText(const QObject *object)
{
    // A QAction is no QWidget, so it has to be handled before the widget cast below turns it away.
    if (const auto *action = qobject_cast<const QAction *>(object))
        return action->text();
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (!widget)
        return std::nullopt;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    // This covers date fields and number fields with the text they display, prefix and suffix
    // included. An expect on a date field therefore follows its display format, while set takes
    // yyyy-MM-dd.
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return spin->text();
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(widget))
        return memo->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return rich->toPlainText();
    // Reached by windows that are none of the types above, such as dialogs and the main window.
    if (widget->isWindow())
        return widget->windowTitle();
    return std::nullopt;
}

// The check state of a check box or checkable action.
std::optional<bool> checkState(const QObject *object)
{
    // No value means "has no check state", which differs from off: check then fails, and expect
    // falls back to comparing text.
    if (const auto *action = qobject_cast<const QAction *>(object))
        return action->isCheckable() ? std::optional<bool>(action->isChecked()) : std::nullopt;
    if (const auto *button = qobject_cast<const QAbstractButton *>(object))
        return button->isCheckable() ? std::optional<bool>(button->isChecked()) : std::nullopt;
    return std::nullopt;
}

// A widget inside a disabled parent counts as disabled. An object that is neither action nor
// widget does as well.
bool isEnabled(const QObject *object)
{
    if (const auto *action = qobject_cast<const QAction *>(object))
        return action->isEnabled();
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && widget->isEnabled();
}

// For a widget this is true only when its parents are shown too, so a field on a hidden page
// counts as not shown.
bool isShown(const QObject *object)
{
    if (const auto *action = qobject_cast<const QAction *>(object))
        return action->isVisible();
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && widget->isVisible();
}

// The windows to search, the active modal dialog first, then the visible windows, then the
// hidden ones.
QList<QWidget *> windowsInSearchOrder()
{
    QList<QWidget *> windows;
    if (QWidget *modal = QApplication::activeModalWidget())
        windows.append(modal);
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget *window : all) {
        // The contains test keeps the modal dialog, already first in the list, from being entered
        // twice.
        if (window->isVisible() && !windows.contains(window))
            windows.append(window);
    }
    for (QWidget *window : all) {
        if (!windows.contains(window))
            windows.append(window);
    }
    return windows;
}

// Returns the first object the predicate accepts, or null. The window itself is tested before its
// children. Within one window a shown match beats a hidden one, but a hidden match in an earlier
// window still beats a shown match in a later one.
template<typename Predicate>
QObject *findInWindows(Predicate matches)
{
    for (QWidget *window : windowsInSearchOrder()) {
        if (matches(window))
            return window;
        QObject *hidden = nullptr;
        for (QObject *child : window->findChildren<QObject *>()) {
            if (!matches(child))
                continue;
            if (isShown(child))
                return child;
            // The first hidden match is kept as a fallback, so a step can still read or set a
            // field that is not on screen.
            if (!hidden)
                hidden = child;
        }
        if (hidden)
            return hidden;
    }
    return nullptr;
}

// Turns a queued answer into one of the buttons the box offers, or nothing when none fits.
// Keywords compare without regard to case, captions exactly apart from the shortcut mark.
std::optional<MessageBox::Button> buttonFor(const QString &answer, MessageBox::Buttons offered)
{
    const QList<QPair<QString, MessageBox::Button>> keywords{
        {QStringLiteral("yes"), MessageBox::Yes},
        {QStringLiteral("no"), MessageBox::No},
        {QStringLiteral("ok"), MessageBox::Ok},
        {QStringLiteral("cancel"), MessageBox::Cancel},
        {QStringLiteral("preview"), MessageBox::Open}};
    for (const auto &[keyword, button] : keywords) {
        // Without this test an answer "ok" would be given to a box that has no such button instead
        // of failing the run.
        if (!offered.testFlag(button))
            continue;
        const QString caption = MessageBox::buttonCaption(button);
        // Drops a shortcut letter in brackets at the end of the caption. A caption 是(&Y) becomes
        // 是(Y) and then 是, and the script may use any of the three.
        const QString bare =
            withoutMnemonic(caption).remove(QRegularExpression(QStringLiteral("\\(\\w\\)$")));
        if (answer.compare(keyword, Qt::CaseInsensitive) == 0 || captionMatches(caption, answer) ||
            answer == bare)
            return button;
    }
    return std::nullopt;
}

// The reverse of the keyword table in buttonFor, used for the box lines in the output. A button
// added to one belongs in the other, or it is logged as "none".
QString answerKeyword(MessageBox::Button button)
{
    switch (button) {
    case MessageBox::Yes:
        return QStringLiteral("yes");
    case MessageBox::No:
        return QStringLiteral("no");
    case MessageBox::Ok:
        return QStringLiteral("ok");
    case MessageBox::Cancel:
        return QStringLiteral("cancel");
    case MessageBox::Open:
        return QStringLiteral("preview");
    default:
        return QStringLiteral("none");
    }
}

QString needsArgument(const QString &rest)
{
    return rest.trimmed().isEmpty() ? QStringLiteral("needs an argument") : QString();
}

// Lets the file step stand alone: it then queues an empty name, which answerFileDialog returns
// without failing the run.
QString anyArgument(const QString &)
{
    return {};
}

// The list name is the first word and cannot hold blanks; the file name is everything after it and
// can.
QString needsListAndFile(const QString &rest)
{
    const auto [name, fileName] = splitFirst(rest);
    if (name.isEmpty() || fileName.trimmed().isEmpty())
        return QStringLiteral("needs a list name and a file name");
    return QString();
}
} // namespace

// One step of the script's vocabulary: its name, the check of its words when the script is read
// (the empty text when they are well formed), and what it does when it runs.
struct OperatorScript::StepKind
{
    QLatin1StringView name;
    // These are plain function pointers, so the lambdas in the table cannot capture; what they
    // need has to come through their arguments.
    QString (*problemWith)(const QString &rest);
    // Runs only with a rest that problemWith accepted, so it may dereference and index the split
    // parts without testing them again.
    void (*run)(OperatorScript &script, const QString &rest);
};

// The table is built on the first call and lives until the program ends. Parsed steps keep
// pointers to its entries, so it must stay constant and keep its storage.
const std::vector<OperatorScript::StepKind> &OperatorScript::vocabulary()
{
    using Script = OperatorScript;
    static const std::vector<StepKind> kinds{
        {"click"_L1, needsArgument,
         [](Script &script, const QString &rest) { script.click(rest.trimmed()); }},
        {"set"_L1, needsArgument,
         [](Script &script, const QString &rest) {
             // The name is one word; the text keeps its trailing blanks and may be empty, so "set
             // remark" with nothing after it clears the field.
             const auto [name, text] = splitFirst(rest);
             script.set(name, text);
         }},
        {"check"_L1,
         [](const QString &rest) {
             return splitOnOff(rest) ? QString() : QStringLiteral("needs a name and on or off");
         },
         [](Script &script, const QString &rest) {
             // The same split succeeded when the script was read, so the optional holds a value
             // here.
             const auto nameState = splitOnOff(rest);
             script.check(nameState->first, nameState->second);
         }},
        {"select"_L1,
         [](const QString &rest) {
             const auto [name, rowTexts] = splitFirst(rest);
             const QStringList rows = rowTexts.split(u' ', Qt::SkipEmptyParts);
             if (name.isEmpty() || rows.isEmpty())
                 return QStringLiteral("needs a list name and row numbers");
             // Whether a row exists is decided when the step runs, because the list and its row
             // count are not known while the script is read. Rows count from 0.
             for (const QString &row : rows) {
                 bool isNumber = false;
                 row.toInt(&isNumber);
                 if (!isNumber)
                     return QStringLiteral("row \"%1\" is not a number").arg(row);
             }
             return QString();
         },
         [](Script &script, const QString &rest) {
             const auto [name, rows] = splitFirst(rest);
             script.select(name, rows.split(u' ', Qt::SkipEmptyParts));
         }},
        {"tick"_L1,
         [](const QString &rest) {
             const auto nameRowState = splitOnOff(rest);
             bool isNumber = false;
             // For "tick orders 3 on" the first split leaves "orders 3" and this one "3". A list
             // name of two words would leave "list 3", which is no number, so the line is refused.
             if (nameRowState)
                 splitFirst(nameRowState->first).second.toInt(&isNumber);
             return isNumber ? QString()
                             : QStringLiteral("needs a list name, a row number and on or off");
         },
         [](Script &script, const QString &rest) {
             const auto nameRowState = splitOnOff(rest);
             const auto [name, row] = splitFirst(nameRowState->first);
             script.tickRow(name, row, nameRowState->second);
         }},
        {"answer"_L1, needsArgument,
         [](Script &script, const QString &rest) { script.m_answers.enqueue(rest.trimmed()); }},
        {"file"_L1, anyArgument,
         [](Script &script, const QString &rest) { script.m_fileNames.enqueue(rest.trimmed()); }},
        {"wait-idle"_L1,
         [](const QString &rest) {
             bool isNumber = false;
             if (!rest.trimmed().isEmpty() && rest.trimmed().toDouble(&isNumber) <= 0)
                 return QStringLiteral("the time limit must be a positive number of seconds");
             return QString();
         },
         [](Script &script, const QString &rest) {
             const double seconds = rest.trimmed().isEmpty() ? waitIdleSeconds : rest.toDouble();
             // Adding 0.999 before the cast rounds up to whole seconds: 2.5 becomes 3.499 and then
             // 3, while 2 stays 2. The busy names are read when the limit passes, so the message
             // tells what was busy at that moment.
             script.waitFor(&BusyRegistry::isIdle, static_cast<int>(seconds + 0.999), [] {
                 return QStringLiteral("still busy: %1").arg(BusyRegistry::busyNames().join(u", "));
             });
         }},
        {"pause"_L1,
         [](const QString &rest) {
             bool isNumber = false;
             if (rest.trimmed().toDouble(&isNumber) <= 0 || !isNumber)
                 return QStringLiteral("needs a positive number of seconds");
             return QString();
         },
         [](Script &script, const QString &rest) {
             // The pause is a wait whose condition is its own deadline. The limit given to waitFor
             // must lie behind it, or the pause would be reported as a failure: for 1.5 seconds
             // the pause ends after 1500 ms and the limit is 1 + 2 = 3 seconds.
             const QDeadlineTimer over(static_cast<qint64>(rest.toDouble() * 1000));
             script.waitFor([over] { return over.hasExpired(); },
                            static_cast<int>(rest.toDouble()) + 2,
                            [] { return QStringLiteral("the pause did not end"); });
         }},
        {"expect"_L1, needsArgument,
         [](Script &script, const QString &rest) {
             // With a name alone the expected text is empty, so the step waits for the object to
             // show nothing but blanks.
             const auto [name, text] = splitFirst(rest);
             script.expect(name, text, expectSeconds);
         }},
        {"expect-within"_L1,
         [](const QString &rest) {
             const auto [seconds, nameText] = splitFirst(rest);
             bool isNumber = false;
             seconds.toDouble(&isNumber);
             if (!isNumber || nameText.trimmed().isEmpty())
                 return QStringLiteral("needs seconds and a name");
             return QString();
         },
         [](Script &script, const QString &rest) {
             const auto [seconds, nameText] = splitFirst(rest);
             const auto [name, text] = splitFirst(nameText);
             // A limit of 0 still gives the condition two chances: once when the step runs and
             // once at the next tick, which tests the condition before the deadline.
             script.expect(name, text, static_cast<int>(seconds.toDouble() + 0.999));
         }},
        {"sort"_L1,
         [](const QString &rest) {
             const auto [name, column] = splitFirst(rest);
             bool isNumber = false;
             column.trimmed().toInt(&isNumber);
             if (name.isEmpty() || !isNumber)
                 return QStringLiteral("needs a list name and a column number");
             return QString();
         },
         [](Script &script, const QString &rest) {
             const auto [name, column] = splitFirst(rest);
             script.sortList(name, column.trimmed().toInt());
         }},
        {"dump"_L1, needsListAndFile,
         [](Script &script, const QString &rest) {
             const auto [name, fileName] = splitFirst(rest);
             script.dump(name, fileName.trimmed());
         }},
        {"columns"_L1, needsListAndFile,
         [](Script &script, const QString &rest) {
             const auto [name, fileName] = splitFirst(rest);
             script.writeColumns(name, fileName.trimmed());
         }},
        {"window-size"_L1,
         [](const QString &rest) {
             const QStringList numbers = rest.split(u' ', Qt::SkipEmptyParts);
             bool widthIsNumber = false;
             bool heightIsNumber = false;
             // The size test has to come first: it keeps at(0) and at(1) within the list when a
             // number is missing.
             if (numbers.size() != 2 || numbers.at(0).toInt(&widthIsNumber) <= 0 ||
                 numbers.at(1).toInt(&heightIsNumber) <= 0 || !widthIsNumber || !heightIsNumber)
                 return QStringLiteral("needs a width and a height in pixels");
             return QString();
         },
         [](Script &script, const QString &rest) {
             const QStringList numbers = rest.split(u' ', Qt::SkipEmptyParts);
             script.resizeWindow(numbers.at(0).toInt(), numbers.at(1).toInt());
         }},
        {"screenshot"_L1, needsArgument,
         [](Script &script, const QString &rest) { script.screenshot(rest.trimmed()); }},
        {"quit"_L1,
         [](const QString &rest) {
             return rest.trimmed().isEmpty() ? QString() : QStringLiteral("takes no argument");
         },
         [](Script &script, const QString &) { script.quit(); }},
    };
    return kinds;
}

// Returns null and fills `problem` when the file cannot be read or a line is malformed. `problem`
// must not be null, and it is left untouched on success.
std::unique_ptr<OperatorScript> OperatorScript::fromFile(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *problem = QStringLiteral("cannot read the script %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    return fromText(QString::fromUtf8(file.readAll()), problem);
}

// Stops at the first malformed line, so a script is taken whole or not at all. A text without
// steps is valid: its run ends with exit code 0 at the first tick.
std::unique_ptr<OperatorScript> OperatorScript::fromText(const QString &text, QString *problem)
{
    std::vector<Step> steps;
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QString line = lines.at(index);
        // Text passed in directly may still have Windows line ends; a left-over carriage return
        // would become part of the step's text.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A # starts a comment only as the first non-blank character; later in a line it belongs
        // to the step.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            continue;
        Step step;
        // Skipped lines are counted too, from 1, so a message names the line as a text editor
        // shows it.
        step.lineNumber = static_cast<int>(index + 1);
        step.line = line;
        QString body = line;
        // Only the front is stripped. Trailing blanks stay, because set and expect take them as
        // part of the text.
        while (!body.isEmpty() && body.front().isSpace())
            body.remove(0, 1);
        const auto [command, rest] = splitFirst(body);
        step.rest = rest;
        const std::vector<StepKind> &kinds = vocabulary();
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const StepKind &known) {
            return known.name == command;
        });
        QString why;
        if (kind == kinds.end()) {
            why = QStringLiteral("unknown step \"%1\"").arg(command);
        } else {
            step.kind = &*kind;
            why = kind->problemWith(rest);
        }
        // The line and the reason go into one arg call, so a "%3" written in the script line is
        // not taken for a placeholder.
        if (!why.isEmpty()) {
            *problem = QStringLiteral("script line %1: %2: %3").arg(step.lineNumber).arg(line, why);
            return nullptr;
        }
        steps.push_back(step);
    }
    return std::unique_ptr<OperatorScript>(new OperatorScript(std::move(steps)));
}

OperatorScript::OperatorScript(std::vector<Step> steps)
    : m_steps(std::move(steps))
{
    // Unbuffered, so what the script has reported is out even if the program ends abruptly
    // afterwards.
    auto standardOutput = std::make_unique<QFile>();
    (void)standardOutput->open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    auto standardError = std::make_unique<QFile>();
    (void)standardError->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    // Output goes through these plain pointers, which setOutput can redirect; the two members
    // below own the files. The pointers are taken before the moves, which leave the local ones
    // null.
    m_output = standardOutput.get();
    m_errorOutput = standardError.get();
    m_standardOutput = std::move(standardOutput);
    m_standardError = std::move(standardError);
}

OperatorScript::~OperatorScript()
{
    // The installed answerers capture this object, so they must be gone before it is, or the next
    // box would call into a destroyed script.
    MessageBox::setAnswerer({});
    FileDialog::setAnswerer({});
}

// The script does not take ownership: both devices must outlive its use of them. A null device
// silences its lines.
void OperatorScript::setOutput(QIODevice *output, QIODevice *errorOutput)
{
    m_output = output;
    m_errorOutput = errorOutput;
}

// Only the unbroken run of answer steps at the top is taken early. With answer, answer, file,
// answer, the first two are queued here and the rest wait for their ticks.
void OperatorScript::installPrompts()
{
    // The answers the script starts with are queued now: they also answer the boxes of the
    // start-up, which show before the first step runs.
    while (m_next < m_steps.size() && m_steps[m_next].kind->name == "answer"_L1)
        runStep(m_steps[m_next++]);
    // A box that fails the run before the first tick is reported as "script: " without a line
    // number, since m_current is still null.
    MessageBox::setAnswerer([this](const MessageRequest &request) { return answerBox(request); });
    FileDialog::setAnswerer(
        [this](const FileRequest &request) { return answerFileDialog(request); });
}

QString OperatorScript::answerFileDialog(const FileRequest &request)
{
    const QString line = QStringLiteral("file\t") + request.title + u'\t';
    // Once the run has finished, queued names are no longer handed out: the dialog is logged and
    // gets an empty name, and fail returns without effect.
    if (m_finished || m_fileNames.isEmpty()) {
        write(m_output, line);
        fail(QStringLiteral("a file dialog appeared with no file queued: ") + request.title);
        return {};
    }
    const QString fileName = m_fileNames.dequeue();
    write(m_output, line + fileName);
    return fileName;
}

QString OperatorScript::boxLine(const MessageRequest &request, const QString &answer)
{
    QString text = request.text;
    // Keeps a box on one output line by writing line breaks as a visible \n. The two-character
    // break is replaced first; otherwise its carriage return would stay behind.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"))
        .replace(u'\n', QStringLiteral("\\n"));
    return QStringLiteral("box\t%1\t%2\t%3").arg(request.caption, text, answer);
}

// Every path writes one box line, so the output records the boxes in the order they appeared, with
// "none" for those that got no button.
MessageBox::Button OperatorScript::answerBox(const MessageRequest &request)
{
    // Boxes can still open while the program closes after quit or a failure. They get no button
    // and do not change the result.
    if (m_finished) {
        write(m_output, boxLine(request, answerKeyword(MessageBox::NoButton)));
        return MessageBox::NoButton;
    }
    if (m_answers.isEmpty()) {
        write(m_output, boxLine(request, answerKeyword(MessageBox::NoButton)));
        fail(QStringLiteral("a message box appeared with no answer queued: ") + request.text);
        return MessageBox::NoButton;
    }
    // Answers are used strictly in the order they were queued, and one that does not fit the box
    // is used up as well.
    const QString answer = m_answers.dequeue();
    const std::optional<MessageBox::Button> button = buttonFor(answer, request.buttons);
    if (!button) {
        write(m_output, boxLine(request, answerKeyword(MessageBox::NoButton)));
        fail(QStringLiteral("the message box \"%1\" has no button \"%2\"")
                 .arg(request.text, answer));
        return MessageBox::NoButton;
    }
    write(m_output, boxLine(request, answerKeyword(*button)));
    return *button;
}

// Only the first call starts the ticking. The main window may be null; the window-size and
// screenshot steps then fail.
void OperatorScript::start(QMainWindow *mainWindow)
{
    if (m_started)
        return;
    m_started = true;
    m_mainWindow = mainWindow;
    scheduleTick();
}

// A single shot, renewed by tick itself, so the run stops as soon as a tick returns without arming
// another. With this object as context, a pending shot is dropped when the script is destroyed.
void OperatorScript::scheduleTick()
{
    QTimer::singleShot(tickMilliseconds, this, &OperatorScript::tick);
}

void OperatorScript::tick()
{
    // A closing program runs no more steps, also when something else than the script closed it.
    if (m_finished || ProgramClosing::isClosing())
        return;
    // The next tick is armed before the step runs: a step that opens a modal dialog returns only
    // when the dialog closes, and the steps that close it run in the dialog's event loop.
    scheduleTick();
    // No new step starts during a wait. The condition is tested before the deadline, so one that
    // comes true at the last moment still passes.
    if (m_waitCondition) {
        if (m_waitCondition()) {
            m_waitCondition = nullptr;
        } else if (m_waitDeadline.hasExpired()) {
            const QString why = m_waitFailure();
            m_waitCondition = nullptr;
            fail(why);
        }
        return;
    }
    if (m_next >= m_steps.size()) {
        // The script is done without quitting: the operator takes over, with real boxes.
        MessageBox::setAnswerer({});
        FileDialog::setAnswerer({});
        finish(0);
        return;
    }
    // m_next moves on before the step runs: a tick inside a dialog this step opens must take the
    // following step, not this one again.
    m_current = &m_steps[m_next++];
    runStep(*m_current);
}

// A condition that already holds leaves no wait behind. There is room for one wait, and a new one
// replaces it. `whyNot` is called only when the deadline passes, so it describes the state at that
// time.
void OperatorScript::waitFor(Condition condition, int seconds, std::function<QString()> whyNot)
{
    if (condition())
        return;
    m_waitCondition = std::move(condition);
    m_waitFailure = std::move(whyNot);
    m_waitDeadline = QDeadlineTimer(static_cast<qint64>(seconds) * 1000);
}

void OperatorScript::runStep(const Step &step)
{
    step.kind->run(*this, step.rest);
}

// Object names are searched through all windows before any caption, so a caption cannot hide a
// named object. Captions find buttons and actions alone; a label or dialog needs its object name.
QObject *OperatorScript::find(const QString &name) const
{
    if (QObject *named =
            findInWindows([&](const QObject *object) { return object->objectName() == name; }))
        return named;
    return findInWindows([&](const QObject *object) {
        if (!qobject_cast<const QAbstractButton *>(object) &&
            !qobject_cast<const QAction *>(object))
            return false;
        const std::optional<QString> caption = shownText(object);
        return caption && !caption->trimmed().isEmpty() && captionMatches(*caption, name);
    });
}

// On null the failure is already reported, so callers simply return.
QObject *OperatorScript::findOrFail(const QString &name)
{
    QObject *object = find(name);
    if (!object)
        fail(QStringLiteral("no window holds \"%1\"").arg(name));
    return object;
}

QAbstractItemView *OperatorScript::findList(const QString &name)
{
    QObject *object = findOrFail(name);
    if (!object)
        return nullptr;
    auto *view = qobject_cast<QAbstractItemView *>(object);
    // A view without a model is refused as well, which lets callers use view->model() without a
    // test.
    if (!view || !view->model())
        fail(QStringLiteral("\"%1\" is not a list").arg(name));
    return view && view->model() ? view : nullptr;
}

void OperatorScript::click(const QString &name)
{
    QObject *object = findOrFail(name);
    if (!object)
        return;
    // Qt ignores a click on a disabled button without a word. Testing first turns that into a
    // reported failure.
    if (!isShown(object))
        return fail(QStringLiteral("\"%1\" is not visible").arg(name));
    if (!isEnabled(object))
        return fail(QStringLiteral("\"%1\" is disabled").arg(name));
    if (auto *action = qobject_cast<QAction *>(object))
        action->trigger();
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->click();
    else
        fail(QStringLiteral("\"%1\" cannot be clicked").arg(name));
}

// Unlike click, this accepts a field that is not visible, but it still refuses a disabled one.
void OperatorScript::set(const QString &name, const QString &text)
{
    QObject *object = findOrFail(name);
    if (!object)
        return;
    if (!isEnabled(object))
        return fail(QStringLiteral("\"%1\" is disabled").arg(name));
    if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        edit->setText(text);
        // setText emits textChanged but not textEdited, which Qt keeps for typing, so handlers of
        // the latter would miss the change.
        emit edit->textEdited(text);
    } else if (auto *date = qobject_cast<QDateEdit *>(object)) {
        const QDate value = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (!value.isValid())
            return fail(QStringLiteral("\"%1\" is not a date yyyy-MM-dd").arg(text));
        date->setDate(value);
    } else if (auto *spin = qobject_cast<QSpinBox *>(object)) {
        bool isNumber = false;
        const int value = text.trimmed().toInt(&isNumber);
        // QSpinBox would silently pull a value into its range: with a maximum of 99, "120" would
        // become 99. The step fails instead.
        if (!isNumber || value < spin->minimum() || value > spin->maximum())
            return fail(QStringLiteral("\"%1\" does not fit \"%2\"").arg(text, name));
        spin->setValue(value);
    } else if (auto *combo = qobject_cast<QComboBox *>(object)) {
        const int index = combo->findText(text, Qt::MatchExactly);
        if (index < 0)
            return fail(QStringLiteral("\"%1\" has no item \"%2\"").arg(name, text));
        // As the operator's choice: the box's activation handlers run.
        combo->setCurrentIndex(index);
        // Emitted even when the item was current already, as happens when a user picks the same
        // item again; setCurrentIndex alone would then signal nothing.
        emit combo->activated(index);
        emit combo->textActivated(combo->itemText(index));
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(object)) {
        memo->setPlainText(text);
    } else {
        fail(QStringLiteral("\"%1\" takes no text").arg(name));
    }
}

void OperatorScript::check(const QString &name, bool on)
{
    QObject *object = findOrFail(name);
    if (!object)
        return;
    const std::optional<bool> state = checkState(object);
    if (!state)
        return fail(QStringLiteral("\"%1\" cannot be checked").arg(name));
    if (!isEnabled(object))
        return fail(QStringLiteral("\"%1\" is disabled").arg(name));
    // No click happens when the state is right already, so the handlers do not run either. A
    // disabled box has failed before this, whatever its state.
    if (*state == on)
        return;
    // A click, as the operator's: the box's click handler runs.
    if (auto *action = qobject_cast<QAction *>(object))
        action->trigger();
    else
        qobject_cast<QAbstractButton *>(object)->click();
}

void OperatorScript::select(const QString &name, const QStringList &rows)
{
    QAbstractItemView *view = findList(name);
    if (!view)
        return;
    QAbstractItemModel *model = view->model();
    QItemSelection selection;
    // Rows are validated while the selection is still being collected, so a missing row leaves the
    // view's selection as it was.
    for (const QString &rowText : rows) {
        const int row = rowText.toInt();
        if (row < 0 || row >= model->rowCount())
            return fail(QStringLiteral("\"%1\" has no row %2").arg(name).arg(row));
        selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    }
    // Clearing and selecting in one call replaces the old selection without an empty state
    // between.
    view->selectionModel()->select(selection,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current row to the first one named and leaves the selection just made
    // alone. `rows` cannot be empty, because the step's check requires a row number.
    view->selectionModel()->setCurrentIndex(model->index(rows.first().toInt(), 0),
                                            QItemSelectionModel::NoUpdate);
}

void OperatorScript::tickRow(const QString &name, const QString &rowText, bool on)
{
    QAbstractItemView *view = findList(name);
    if (!view)
        return;
    const int row = rowText.toInt();
    QAbstractItemModel *model = view->model();
    if (row < 0 || row >= model->rowCount())
        return fail(QStringLiteral("\"%1\" has no row %2").arg(name).arg(row));
    // The tick goes through the model's check state in column 0. A model that refuses the change
    // returns false, and the step fails.
    if (!model->setData(model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole))
        fail(QStringLiteral("row %1 of \"%2\" cannot be ticked").arg(row).arg(name));
}

void OperatorScript::sortList(const QString &name, int column)
{
    QAbstractItemView *view = findList(name);
    if (!view)
        return;
    auto *tree = qobject_cast<QTreeView *>(view);
    if (!tree)
        return fail(QStringLiteral("\"%1\" has no column headers").arg(name));
    // The column counts from 0 and is the model's number, which stays the same when the operator
    // drags columns about.
    if (column < 0 || column >= view->model()->columnCount())
        return fail(QStringLiteral("\"%1\" has no column %2").arg(name).arg(column));
    // As the operator's click on the header: the list's column click handler runs.
    emit tree->header()->sectionClicked(column);
}

// Succeeds as soon as the object is in the expected state and fails after `seconds`. The lambdas
// capture by value, since they run from later ticks after this method has returned.
void OperatorScript::expect(const QString &name, const QString &text, int seconds)
{
    const auto actual = [this, name]() -> std::optional<QString> {
        QObject *object = find(name);
        if (!object)
            return std::nullopt;
        return shownText(object);
    };
    const auto holds = [this, name, text, actual] {
        // Looked up anew at each poll, because the window may open, close or be rebuilt during the
        // wait; a kept pointer could dangle.
        QObject *object = find(name);
        if (!object)
            return false;
        // These two words test the object's state and cannot be used to match a text. "on" and
        // "off" do so only for checkable objects; elsewhere they compare as text.
        if (text == QLatin1String("enabled") || text == QLatin1String("disabled"))
            return isEnabled(object) == (text == QLatin1String("enabled"));
        const std::optional<bool> state = checkState(object);
        if (state && (text == QLatin1String("on") || text == QLatin1String("off")))
            return onOff(*state) == text;
        const std::optional<QString> shown = actual();
        return shown && captionMatches(*shown, text);
    };
    waitFor(holds, seconds, [this, name, text, actual] {
        QObject *object = find(name);
        if (!object)
            return QStringLiteral("no window holds \"%1\"").arg(name);
        if (text == QLatin1String("enabled") || text == QLatin1String("disabled"))
            return QStringLiteral("\"%1\" is not %2").arg(name, text);
        // Follows the same choice as the condition above, so the message shows the value that was
        // compared: the check state for on and off, otherwise the text.
        const std::optional<bool> state = checkState(object);
        const QString found = state && (text == QLatin1String("on") || text == QLatin1String("off"))
                                  ? onOff(*state)
                                  : actual().value_or(QStringLiteral("(no text)"));
        return QStringLiteral("\"%1\" shows \"%2\", expected \"%3\"").arg(name, found, text);
    });
}

void OperatorScript::dump(const QString &name, const QString &fileName)
{
    QAbstractItemView *view = findList(name);
    if (!view)
        return;
    const QAbstractItemModel *model = view->model();
    QString text;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex caption = model->index(row, 0);
        // The row's colour is read from column 1, or from column 0 in a list of one column.
        const QModelIndex firstCell = model->index(row, model->columnCount() > 1 ? 1 : 0);
        // A line starts with the tick and the colour, then the cells, parted by tabs: "off",
        // "red", "A", "B". A row without a check state, or one partly checked, gives "off".
        QStringList fields{onOff(caption.data(Qt::CheckStateRole).toInt() == Qt::Checked),
                           colourName(firstCell.data(Qt::ForegroundRole))};
        for (int column = 0; column < model->columnCount(); ++column)
            fields.append(model->index(row, column).data(Qt::DisplayRole).toString());
        text += fields.join(u'\t') + u'\n';
    }
    // Opened without text mode, so line ends stay a single newline on every platform and dumps can
    // be compared byte for byte.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        fail(QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
}

void OperatorScript::writeColumns(const QString &name, const QString &fileName)
{
    QAbstractItemView *view = findList(name);
    if (!view)
        return;
    const QHeaderView *header = nullptr;
    if (const auto *tree = qobject_cast<const QTreeView *>(view))
        header = tree->header();
    else if (const auto *table = qobject_cast<const QTableView *>(view))
        header = table->horizontalHeader();
    if (!header)
        return fail(QStringLiteral("\"%1\" has no column headers").arg(name));
    // As the seller sees them: left to right, the hidden ones left out.
    QString text;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Turns the place on screen into the model's column: if column 2 was dragged to the front,
        // place 0 gives 2. Everything below uses the model's number.
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        // One line per visible column: its heading, its width in pixels and the number cutCells
        // returns for it.
        text += view->model()->headerData(column, Qt::Horizontal).toString() + u'\t' +
                QString::number(header->sectionSize(column)) + u'\t' +
                QString::number(ColumnFitter::cutCells(*view, *header, column)) + u'\n';
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        fail(QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
}

void OperatorScript::resizeWindow(int width, int height)
{
    if (!m_mainWindow)
        return fail(QStringLiteral("there is no main window"));
    // A maximised or minimised window is brought back to normal first, so that the size applies to
    // the window as shown.
    m_mainWindow->showNormal();
    m_mainWindow->resize(width, height);
}

void OperatorScript::screenshot(const QString &fileName)
{
    if (!m_mainWindow)
        return fail(QStringLiteral("there is no main window"));
    // A window opened over the main window is what the operator sees: the modal one, else one
    // that shows beside it (物流跟踪).
    QWidget *shown = QApplication::activeModalWidget();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Looked for only when no dialog is modal; the first visible dialog of the main window is
        // kept.
        if (!shown && window->isVisible() && window->parentWidget() == m_mainWindow &&
            qobject_cast<QDialog *>(window))
            shown = window;
    }
    // grab renders the chosen widget itself, so other windows lying over it do not appear. The
    // format is PNG whatever the file name's ending.
    if (!(shown ? shown : m_mainWindow.data())->grab().save(fileName, "PNG"))
        fail(QStringLiteral("cannot write the screenshot %1").arg(fileName));
}

void OperatorScript::quit()
{
    // Finishing comes before closing: boxes that the closing opens then find the run finished, and
    // the exit code stays 0.
    finish(0);
    if (m_mainWindow)
        m_mainWindow->close();
    // Sent whether or not the main window accepted the close, and also when there is none.
    emit programEndRequested(0);
}

// Reports the first failure and ignores later ones. It does not leave the calling method, so
// callers return right after it.
void OperatorScript::fail(const QString &reason)
{
    if (m_finished)
        return;
    const QString where =
        m_current
            ? QStringLiteral("script line %1: %2: ").arg(m_current->lineNumber).arg(m_current->line)
            : QStringLiteral("script: ");
    // The reason is written before the signals go out, since their receivers may end the program.
    write(m_errorOutput, where + reason);
    finish(1);
    emit programEndRequested(1);
}

void OperatorScript::finish(int exitCode)
{
    // The first result stands: a failure after quit cannot turn 0 into 1, and `finished` is
    // emitted once.
    if (m_finished)
        return;
    m_finished = true;
    m_exitCode = exitCode;
    emit finished(exitCode);
}

void OperatorScript::write(QIODevice *device, const QString &line)
{
    if (device)
        device->write((line + u'\n').toUtf8());
}
