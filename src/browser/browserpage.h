#pragma once

#include <QWebEnginePage>

class DebugTrace;
class QWebEngineCertificateError;

// A page of the program's hidden browsers. Nothing a page script asks for opens a window: alerts,
// confirmations and prompts go to the debug trace (a confirmation is refused unless the page's own
// script replaced `confirm`), new windows are refused, and certificate errors are never accepted.
class BrowserPage : public QWebEnginePage
{
    Q_OBJECT

public:
    BrowserPage(QWebEngineProfile *profile, DebugTrace &trace, QObject *parent = nullptr);

signals:
    // The bridge reports that the tasks queued by click number `settleId` have run.
    void clickSettled(quint64 settleId);

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message,
                          const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    void refuseCertificate(const QWebEngineCertificateError &error);

    DebugTrace &m_trace;
};
