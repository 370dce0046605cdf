#pragma once

#include "updater/executablereplacer.h"
#include "updater/updatesettings.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QNetworkReply;

// One update run: asks the update server for the newest version, compares it with the installed
// main executable and, when the server's is newer, downloads the new executable, checks its
// signature and puts it in place of the old one; then does the same for the couriers' rules file
// when the server has one. The window only shows what the run reports.
class UpdateRun : public QObject
{
    Q_OBJECT

public:
    enum class Ending {
        MainProgramMissing, // nothing to update; the updater ends after saying so
        InstalledByPackage, // the package manager updates this installation; nothing was touched
        FolderNotWritable,  // a copy whose folder this user may not write; nothing was touched
        UpToDate,           // the server has no newer version
        ServerUnreachable,  // the server or its answers could not be used; nothing was touched
        Installed,          // the new version replaced the old one (the rules file may not have)
        NotInstalled,       // a download was tried and failed; the old program stays
        Cancelled,          // stopped on request; nothing was replaced
    };
    Q_ENUM(Ending)

    // `programFolder` holds the main executable and dorrik.ini.
    explicit UpdateRun(const QString &programFolder, QObject *parent = nullptr);

    // Starts the run; every step reports through the signals, and finished() comes last.
    void start();
    // Stops the run at its next step or aborts the transfer under way.
    void cancel();
    [[nodiscard]] bool isRunning() const { return m_running; }

    [[nodiscard]] QString mainExecutablePath() const;
    [[nodiscard]] const QString &programFolder() const { return m_programFolder; }

    // For tests: the file operation that moves the download into place.
    void setRenameFile(ExecutableReplacer::RenameFile rename) { m_rename = std::move(rename); }

signals:
    void statusChanged(const QString &title, const QString &message);
    void itemTextChanged(const QString &text);   // what is downloaded
    void itemStateChanged(const QString &state); // how far its download has come
    void progressStarted(qint64 maximum);        // a transfer began; -1 when its size is unknown
    void progressMade(qint64 position);
    // The couriers' rules file came with the new version: what it is and how its replacement went.
    void rulesStateChanged(const QString &item, const QString &state);
    void finished(UpdateRun::Ending ending);

private:
    enum class Verb { Get, Head };
    // How a download ended; each failure has its own line in the grid.
    enum class DownloadEnd { Installed, Failed, SignatureRefused, Incomplete, FolderNotWritable };
    using ReplyHandler = std::function<void(QNetworkReply *reply)>;
    // Empty when the file checked out, else why it may not be installed.
    using CheckHandler = std::function<void(std::optional<DownloadEnd> failure)>;

    void checkVersion();
    void requestSize(const QString &remoteVersion);
    void download();
    // Writes `data` to `temporary`, fetches its signature and checks what was written. On a
    // failure the temporary file is gone.
    void writeAndCheck(const QByteArray &data, const QString &temporary, const char *signaturePath,
                       CheckHandler handler);
    void installExecutable(const QString &temporary);
    void downloadRules();
    void installRules(const QString &temporary);
    void send(const QUrl &url, Verb verb, bool showsProgress, ReplyHandler handler);
    void endUpToDate();
    void endServerUnreachable(const QString &reason);
    void endDownload(DownloadEnd end);
    // The new program is in place; the rules file ended as `end` says.
    void endRules(DownloadEnd end);
    [[nodiscard]] static QString stateText(DownloadEnd end);
    [[nodiscard]] DownloadEnd writeFailure() const;
    // The download ended short of the size the server announced.
    [[nodiscard]] bool cameShort(const QNetworkReply *reply, qint64 received) const;
    void endCancelled();
    [[nodiscard]] bool mayWriteProgramFolder() const;
    void finish(Ending ending);
    [[nodiscard]] QString programFile(const char *name) const;

    QString m_programFolder;
    UpdateSettings m_settings;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    ExecutableReplacer::RenameFile m_rename = ExecutableReplacer::renameReplacing;
    bool m_running = false;
    bool m_cancelRequested = false;
    bool m_programReplaced = false;
    qint64 m_announcedLength = -1; // the size request's answer; -1 when not announced
};
