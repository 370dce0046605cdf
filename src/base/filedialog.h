#pragma once

#include <QString>

#include <functional>

// Every open and save dialog of the program goes through here. The program installs the real
// modal dialogs as the default answerer at start-up; tests and the operator script answer
// instead, either once (`setNextFileName`) or with an answerer for every dialog. Without any
// answerer a dialog is cancelled.
struct FileRequest
{
    enum Kind { Open, Save };

    Kind kind = Open;
    QString title;
    // The program's own filter form: pairs of "description|patterns", patterns separated by ";",
    // as in "CSV格式(*.csv)|*.csv;*.txt".
    QString filter;
    QString defaultSuffix; // added to a chosen name that has no suffix
    QString proposedName;  // the name the dialog starts with
};

class FileDialog
{
public:
    // The chosen path, or the empty text when the operator cancels.
    using Answerer = std::function<QString(const FileRequest &)>;
    using Observer = std::function<void(const FileRequest &, const QString &)>;

    [[nodiscard]] static QString getOpenFileName(const QString &title, const QString &filter,
                                                 const QString &defaultSuffix);
    // An existing file is overwritten without asking: the callers replace whole files.
    [[nodiscard]] static QString getSaveFileName(const QString &title, const QString &filter,
                                                 const QString &defaultSuffix,
                                                 const QString &proposedName);
    [[nodiscard]] static QString show(const FileRequest &request);

    // The answer of the next dialog only, which is then not shown; an empty name cancels it.
    static void setNextFileName(const QString &fileName);
    // The real dialogs, installed once at start-up. Its answer is taken as it is: the dialog adds
    // the default suffix itself.
    static void setDefaultAnswerer(Answerer answerer);
    // Replaces the real dialogs; an empty answerer restores them.
    static void setAnswerer(Answerer answerer);
    // Told of every dialog and its answer (the operator script prints them).
    static void setObserver(Observer observer);

    // The filter in Qt's form: "CSV格式(*.csv) (*.csv *.txt)" for the example above.
    [[nodiscard]] static QString qtNameFilter(const QString &filter);
    // The name with the default suffix added when it has none; the empty name stays empty.
    [[nodiscard]] static QString withDefaultSuffix(const QString &fileName,
                                                   const QString &defaultSuffix);
};
