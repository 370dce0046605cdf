#pragma once

#include "storequery.h"

#include <QObject>
#include <QString>

class DebugTrace;
class HtmlDocument;
class Store;
class WebBrowser;

// Ships one sold order at a time on the marketplace's consign page, in the send browser, which
// shares the sell account's login with the other browsers. It keeps no state between orders: each
// call loads the order's consign page afresh.
class ConsignDriver : public QObject
{
    Q_OBJECT

public:
    // Fixed pauses that let the page's scripts open a block or finish a submission.
    static constexpr int linkPauseMs = 1000;
    static constexpr int resultPauseMs = 2000;

    // `logisticsOrigin` is the marketplace's logistics origin, "scheme://host[:port]". From now on
    // every document the send browser completes gets the confirm override.
    ConsignDriver(WebBrowser &sendBrowser, Store &store, DebugTrace &trace, QString logisticsOrigin,
                  QObject *parent = nullptr);

    // Ships the order; true when the marketplace confirmed the shipment, which is then recorded in
    // the sold table. Every failure is a false result with its trace line; errors of the
    // browser's document pass through.
    [[nodiscard]] bool PostWebSend(const QString &orderNumber, const QString &company,
                                   const QString &waybill, const QString &shippingMethod);

    // Clicks the first link whose text matches `text` (trimmed, ASCII case ignored) and pauses.
    static bool oClickLinks(const HtmlDocument &document, const QString &text);

private:
    // Makes the page's confirmation prompts submit the order form at once instead of asking.
    void _WebBrowserSendDocumentComplete();

    WebBrowser &m_browser;
    StoreQuery m_query;
    DebugTrace &m_trace;
    QString m_logisticsOrigin;
};
