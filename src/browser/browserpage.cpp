#include "browser/browserpage.h"

#include "base/debugtrace.h"
#include "browser/browserscripts.h"

#include <QWebEngineCertificateError>

using namespace Qt::StringLiterals;

BrowserPage::BrowserPage(QWebEngineProfile *profile, DebugTrace &trace, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_trace(trace)
{
    connect(this, &QWebEnginePage::certificateError, this, &BrowserPage::refuseCertificate);
}

void BrowserPage::javaScriptAlert(const QUrl &, const QString &message)
{
    m_trace.addLine(u"alert:"_s + message);
}

bool BrowserPage::javaScriptConfirm(const QUrl &, const QString &message)
{
    m_trace.addLine(u"confirm:"_s + message);
    return false;
}

bool BrowserPage::javaScriptPrompt(const QUrl &, const QString &message, const QString &, QString *)
{
    m_trace.addLine(u"prompt:"_s + message);
    return false;
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                           int, const QString &)
{
    const QString prefix = QString::fromLatin1(BrowserScripts::settledPrefix);
    if (!message.startsWith(prefix))
        return;
    bool ok = false;
    const quint64 settleId = QStringView(message).sliced(prefix.size()).toULongLong(&ok);
    if (ok)
        emit clickSettled(settleId);
}

QWebEnginePage *BrowserPage::createWindow(WebWindowType)
{
    m_trace.addLine(u"ERR:window refused:"_s + url().toString());
    return nullptr;
}

void BrowserPage::refuseCertificate(const QWebEngineCertificateError &error)
{
    m_trace.addLine(u"ERR:certificate refused:"_s + error.url().toString() + u' ' +
                    error.description());
    QWebEngineCertificateError refused = error;
    refused.rejectCertificate();
}
