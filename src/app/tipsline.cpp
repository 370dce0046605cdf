#include "app/tipsline.h"

#include "app/marqueelabel.h"
#include "store/platform/privatefiles.h"
#include "textutil/outsidetext.h"

#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

TipsLine::TipsLine(const AppContext &context, const QString &tipsServiceBase, QObject *parent)
    : QObject(parent)
    , m_tipsFilePath(context.tipsFilePath)
    , m_errorLogPath(context.dataFolder + QStringLiteral("Error.log"))
    , m_tipsServiceBase(tipsServiceBase)
{}

void TipsLine::fetchTips()
{
    if (m_fetching)
        return; // the fetch under way serves this call as well
    m_fetching = true;
    QTimer::singleShot(pauseMilliseconds, this, &TipsLine::sendRequest);
}

void TipsLine::showTips(MarqueeLabel *marquee)
{
    connect(
        this, &TipsLine::fetchFinished, this,
        [this, target = QPointer<MarqueeLabel>(marquee)] {
            const std::optional<Tips> tips = readTipsFile(m_tipsFilePath);
            if (tips && target) {
                target->setText(tips->marqueeText);
                target->setHintText(tips->detailText);
            }
            emit tipsShown();
        },
        Qt::SingleShotConnection);
    fetchTips();
}

void TipsLine::sendRequest()
{
    const QUrl address(m_tipsServiceBase + QStringLiteral("QZTIPS.asp"), QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https") ||
        address.host().isEmpty()) {
        appendToErrorLog(QStringLiteral("提示服务地址无效: \"%1\"").arg(address.toString()));
        endFetch();
        return;
    }

    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(readLimitMilliseconds);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply->error() == QNetworkReply::NoError) {
            // Kept as UTF-8, whatever the service answered in; a failed write leaves the tips file
            // of the last good fetch as it was.
            const QString text =
                DecodeOutsideText(reply->readAll(),
                                  CharsetOfContentType(reply->rawHeader("Content-Type")))
                    .text;
            QSaveFile file(m_tipsFilePath);
            if (file.open(QIODevice::WriteOnly)) {
                KeepPrivate(file);
                file.write(text.toUtf8() + QByteArrayLiteral("\r\n"));
                (void)file.commit();
            }
        }
        m_network->deleteLater();
        m_network = nullptr;
        endFetch();
    });
}

void TipsLine::endFetch()
{
    m_fetching = false;
    emit fetchFinished();
}

std::optional<TipsLine::Tips> TipsLine::readTipsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file of an earlier version holds the bytes as they were fetched, often GBK.
    QString content = DecodeOutsideText(file.readAll()).text;
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const qsizetype firstBreak = content.indexOf(u'\n');
    Tips tips;
    tips.marqueeText = content.left(firstBreak);
    if (firstBreak >= 0) {
        tips.detailText = content.sliced(firstBreak + 1)
                              .remove(u'\n')
                              .replace(QStringLiteral("<BR>"), QStringLiteral("\r\n"));
    }
    return tips;
}

QString TipsLine::errorLogLine(const QDateTime &when, const QString &message)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(when.time(), QLocale::LongFormat) + QStringLiteral(" 异常错误:") +
           message;
}

void TipsLine::appendToErrorLog(const QString &message) const
{
    QFile log(m_errorLogPath);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        KeepPrivate(log);
        log.write(errorLogLine(QDateTime::currentDateTime(), message).toLocal8Bit() + "\r\n");
    }
}
