#include "updater/updaterun.h"

#include "store/datafolder.h"
#include "updater/signaturecheck.h"
#include "updater/updatefiles.h"
#include "updater/updatetext.h"
#include "updater/versionnumber.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// The pause after the first status line, so that the operator can read it.
constexpr int startPauseMilliseconds = 500;

[[nodiscard]] bool succeeded(const QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::NoError;
}

// The HTTP status of the answer; 0 when no server answered.
[[nodiscard]] int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

[[nodiscard]] qint64 announcedLength(const QNetworkReply *reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

[[nodiscard]] bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

[[nodiscard]] QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

UpdateRun::UpdateRun(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_programFolder(programFolder.endsWith(u'/') ? programFolder : programFolder + u'/')
{}

QString UpdateRun::programFile(const char *name) const
{
    return m_programFolder + QString::fromLatin1(name);
}

QString UpdateRun::mainExecutablePath() const
{
    return programFile(UpdateFiles::mainExecutable);
}

void UpdateRun::start()
{
    if (m_running)
        return;
    m_running = true;
    m_cancelRequested = false;
    m_announcedLength = -1;
    m_programReplaced = false;
    if (!QFileInfo::exists(mainExecutablePath())) {
        finish(Ending::MainProgramMissing);
        return;
    }
    if (!mayWriteProgramFolder()) {
        finish(DataFolder::installedByPackage(m_programFolder) ? Ending::InstalledByPackage
                                                               : Ending::FolderNotWritable);
        return;
    }
    emit statusChanged(UpdateText::fetchingTitle(), UpdateText::fetchingMessage());
    emit progressStarted(100);
    emit progressMade(1);
    emit progressMade(100);
    QTimer::singleShot(startPauseMilliseconds, this, &UpdateRun::checkVersion);
}

void UpdateRun::cancel()
{
    if (!m_running)
        return;
    m_cancelRequested = true;
    if (m_reply)
        m_reply->abort();
}

void UpdateRun::send(const QUrl &url, Verb verb, bool showsProgress, ReplyHandler handler)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = verb == Verb::Head ? m_network.head(request) : m_network.get(request);
    m_reply = reply;
    if (showsProgress) {
        connect(reply, &QNetworkReply::metaDataChanged, this,
                [this, reply] { emit progressStarted(announcedLength(reply)); });
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 received, qint64) { emit progressMade(received); });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, handler = std::move(handler)] {
        reply->deleteLater();
        m_reply = nullptr;
        if (m_cancelRequested)
            endCancelled();
        else
            handler(reply);
    });
}

void UpdateRun::checkVersion()
{
    if (m_cancelRequested) {
        endCancelled();
        return;
    }
    m_settings = UpdateSettings::load(programFile(UpdateFiles::settingsFile));
    const QUrl versionPage = m_settings.address(UpdateFiles::versionPagePath);
    if (!versionPage.isValid()) {
        endServerUnreachable(UpdateText::serverSettingInvalid());
        return;
    }
    const QString localText = ReadFileVersionText(mainExecutablePath());
    send(versionPage, Verb::Get, true, [this, localText](QNetworkReply *reply) {
        if (!succeeded(reply)) {
            endServerUnreachable(reply->errorString());
            return;
        }
        const QString remoteText = QString::fromLatin1(reply->readAll()).trimmed();
        const std::optional<VersionNumber> remote = VersionNumber::parse(remoteText);
        if (!remote) {
            endServerUnreachable(UpdateText::notAVersion(reply->url().toString()));
            return;
        }
        const std::optional<VersionNumber> local = VersionNumber::parse(localText);
        if (!local || *local >= *remote)
            endUpToDate();
        else
            requestSize(remoteText);
    });
}

void UpdateRun::requestSize(const QString &remoteVersion)
{
    send(m_settings.address(UpdateFiles::downloadPath), Verb::Head, true,
         [this, remoteVersion](QNetworkReply *reply) {
             if (!succeeded(reply)) {
                 endServerUnreachable(reply->errorString());
                 return;
             }
             m_announcedLength = announcedLength(reply);
             emit itemTextChanged(UpdateText::DownloadItemText(remoteVersion, m_announcedLength));
             download();
         });
}

void UpdateRun::download()
{
    emit statusChanged(UpdateText::downloadingStatus(), UpdateText::downloadingStatus());
    emit itemStateChanged(UpdateText::downloadingState());
    if (m_settings.publicKey.isEmpty()) {
        // Nothing could prove the download genuine.
        endDownload(DownloadEnd::SignatureRefused);
        return;
    }
    send(m_settings.address(UpdateFiles::downloadPath), Verb::Get, true,
         [this](QNetworkReply *reply) {
             const QByteArray data = reply->readAll();
             if (cameShort(reply, data.size())) {
                 endDownload(DownloadEnd::Incomplete);
                 return;
             }
             if (!succeeded(reply)) {
                 endDownload(DownloadEnd::Failed);
                 return;
             }
             emit itemStateChanged(UpdateText::downloadedState());
             const QString temporary = programFile(UpdateFiles::temporaryDownload);
             writeAndCheck(data, temporary, UpdateFiles::signaturePath,
                           [this, temporary](std::optional<DownloadEnd> failure) {
                               if (failure)
                                   endDownload(*failure);
                               else
                                   installExecutable(temporary);
                           });
         });
}

void UpdateRun::writeAndCheck(const QByteArray &data, const QString &temporary,
                              const char *signaturePath, CheckHandler handler)
{
    if (!writeFile(temporary, data)) {
        QFile::remove(temporary);
        handler(writeFailure());
        return;
    }
    send(m_settings.address(signaturePath), Verb::Get, false,
         [this, temporary, handler = std::move(handler)](QNetworkReply *reply) {
             if (!succeeded(reply)) {
                 QFile::remove(temporary);
                 // A server that answers without the signature refuses to vouch for the file.
                 handler(httpStatus(reply) != 0 ? DownloadEnd::SignatureRefused
                                                : DownloadEnd::Failed);
                 return;
             }
             // The check reads the file back, so that it covers what was written, not what was
             // received.
             if (!SignatureCheck::IsSignedBy(readFile(temporary), reply->readAll(),
                                             m_settings.publicKey)) {
                 QFile::remove(temporary);
                 handler(DownloadEnd::SignatureRefused);
                 return;
             }
             handler(std::nullopt);
         });
}

void UpdateRun::installExecutable(const QString &temporary)
{
    // The new program must be as runnable as the old one.
    QFile::setPermissions(temporary, QFile::permissions(mainExecutablePath()) |
                                         QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const ExecutableReplacer replacer(mainExecutablePath(),
                                      programFile(UpdateFiles::previousExecutable), m_rename);
    if (!replacer.replaceWith(temporary)) {
        endDownload(writeFailure());
        return;
    }
    m_programReplaced = true;
    downloadRules();
}

void UpdateRun::downloadRules()
{
    send(m_settings.address(UpdateFiles::rulesDownloadPath), Verb::Get, false,
         [this](QNetworkReply *reply) {
             // A version without new rules keeps the installed ones.
             if (httpStatus(reply) == 404) {
                 endDownload(DownloadEnd::Installed);
                 return;
             }
             if (!succeeded(reply)) {
                 endRules(DownloadEnd::Failed);
                 return;
             }
             const QString temporary = programFile(UpdateFiles::rulesTemporaryDownload);
             writeAndCheck(reply->readAll(), temporary, UpdateFiles::rulesSignaturePath,
                           [this, temporary](std::optional<DownloadEnd> failure) {
                               if (failure)
                                   endRules(*failure);
                               else
                                   installRules(temporary);
                           });
         });
}

void UpdateRun::installRules(const QString &temporary)
{
    const QString rules = programFile(UpdateFiles::courierRules);
    // Readable by everyone like the program's other files, unless the old file says otherwise.
    QFile::setPermissions(temporary, QFileInfo::exists(rules)
                                         ? QFile::permissions(rules)
                                         : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (m_rename(temporary, rules)) {
        endRules(DownloadEnd::Installed);
        return;
    }
    QFile::remove(temporary);
    endRules(writeFailure());
}

bool UpdateRun::cameShort(const QNetworkReply *reply, qint64 received) const
{
    // The server began to send the file (an error status sends a page of its own instead).
    const bool fileBegan = httpStatus(reply) == 200;
    return fileBegan && m_announcedLength >= 0 && received < m_announcedLength;
}

void UpdateRun::endUpToDate()
{
    emit statusChanged(UpdateText::upToDateTitle(), UpdateText::upToDateMessage());
    finish(Ending::UpToDate);
}

void UpdateRun::endServerUnreachable(const QString &reason)
{
    emit statusChanged(UpdateText::serverUnreachableTitle(), UpdateText::serverUnreachable(reason));
    finish(Ending::ServerUnreachable);
}

QString UpdateRun::stateText(DownloadEnd end)
{
    switch (end) {
    case DownloadEnd::Installed:
        return UpdateText::done();
    case DownloadEnd::Failed:
        return UpdateText::failedState();
    case DownloadEnd::SignatureRefused:
        return UpdateText::signatureFailedState();
    case DownloadEnd::Incomplete:
        return UpdateText::incompleteState();
    case DownloadEnd::FolderNotWritable:
        return UpdateText::folderFailedState();
    }
    return {};
}

void UpdateRun::endDownload(DownloadEnd end)
{
    emit itemStateChanged(stateText(end));
    if (end == DownloadEnd::Installed) {
        emit statusChanged(UpdateText::finishedStatus(), UpdateText::finishedStatus());
        finish(Ending::Installed);
        return;
    }
    emit statusChanged(UpdateText::notInstalledTitle(),
                       end == DownloadEnd::FolderNotWritable
                           ? DataFolder::folderNotWritableNotice(m_programFolder)
                           : UpdateText::notInstalledMessage());
    finish(Ending::NotInstalled);
}

void UpdateRun::endRules(DownloadEnd end)
{
    emit rulesStateChanged(UpdateText::rulesItemText(), stateText(end));
    endDownload(DownloadEnd::Installed);
}

UpdateRun::DownloadEnd UpdateRun::writeFailure() const
{
    // A failure to write the program folder, told apart from the other failures.
    return mayWriteProgramFolder() ? DownloadEnd::Failed : DownloadEnd::FolderNotWritable;
}

bool UpdateRun::mayWriteProgramFolder() const
{
    return DataFolder::forProgramFolder(m_programFolder) == m_programFolder;
}

void UpdateRun::endCancelled()
{
    // A download stopped before its signature was checked must not stay behind.
    QFile::remove(programFile(UpdateFiles::temporaryDownload));
    QFile::remove(programFile(UpdateFiles::rulesTemporaryDownload));
    // Stopped while the rules came: the new program is in place, the old rules stay.
    if (m_programReplaced)
        endDownload(DownloadEnd::Installed);
    else
        finish(Ending::Cancelled);
}

void UpdateRun::finish(Ending ending)
{
    m_running = false;
    emit finished(ending);
}
