#pragma once

#include "app/appcontext.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class MarqueeLabel;
class QNetworkAccessManager;

// The tips line of the status bar. Once per start the tips page of the maker's tips service is
// fetched into the tips file in the data folder, decoded like any text from outside (the charset
// the reply names, else UTF-8 when valid, else GBK) and kept as UTF-8; the file's first line then
// scrolls through the marquee. When the service cannot be reached, the file of the last good fetch
// serves again. Nothing here ever shows a message; the few faults before a request goes out are
// appended to "Error.log" in the data folder.
class TipsLine : public QObject
{
    Q_OBJECT

public:
    static constexpr int pauseMilliseconds = 100;
    // The longest wait for the service's next bytes; a slower answer counts as a failed fetch.
    static constexpr int readLimitMilliseconds = 3000;

    struct Tips
    {
        QString marqueeText;
        QString detailText; // "<BR>" turned into line breaks
    };

    // `tipsServiceBase` is a base address ending in "/".
    TipsLine(const AppContext &context, const QString &tipsServiceBase, QObject *parent = nullptr);

    // Fetches the tips page into the tips file. The window stays live meanwhile; fetchFinished()
    // follows when the fetch has ended, whether it succeeded or not.
    void fetchTips();
    // Fetches, then fills `marquee` from the tips file and emits tipsShown(). Without a tips file
    // the marquee keeps its text.
    void showTips(MarqueeLabel *marquee);
    [[nodiscard]] bool isFetching() const { return m_fetching; }

    // The tips file's content (UTF-8, or GBK when it is not valid UTF-8): line 1 the marquee text,
    // the other lines joined with nothing in between. Nothing when the file is missing or cannot
    // be read.
    [[nodiscard]] static std::optional<Tips> readTipsFile(const QString &path);
    // One line of the error log, without its line break.
    [[nodiscard]] static QString errorLogLine(const QDateTime &when, const QString &message);

signals:
    void fetchFinished();
    void tipsShown();

private:
    void sendRequest();
    void endFetch();
    void appendToErrorLog(const QString &message) const;

    QString m_tipsFilePath;
    QString m_errorLogPath;
    QString m_tipsServiceBase;
    QNetworkAccessManager *m_network = nullptr; // one client per fetch, freed when it ends
    bool m_fetching = false;
};
