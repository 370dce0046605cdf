#pragma once

#include "base/side.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct BuildSettings;

// An order as its list row shows it: the link to its detail page, the order number the link
// carries (empty when it carries none, or cannot be told from its other values), the trade
// state the row shows and its refund state (orders/refundstate.h; empty for none).
struct ListedOrder
{
    QString detailUrl;
    QString bizOrderId;
    int statusCode = -1;
    QString refundState;

    friend bool operator==(const ListedOrder &, const ListedOrder &) = default;
};

// What a download run keeps between its list pages and detail pages.
struct DownloadRunState
{
    int pageIndex = 0; // 0-based index of the next list page to request
    bool lastPageReached = false;
    bool listCutShort = false;       // an error page ended the walk before the list's last page
    QList<ListedOrder> listedOrders; // every order the list pages showed, in the order first seen
    QStringList detailUrls;          // still to fetch, first first
    QStringList selectedStatusTexts; // canonical texts of the checked status boxes
    int totalToFetch = 0;            // entries in detailUrls when the walk began
};

// One link of a loaded page: its address and the text it shows.
struct PageLink
{
    QString href;
    QString outerText;
};

// The four URL beginnings of order detail links, on the trade, mall, archive and buyer hosts.
[[nodiscard]] QStringList DetailLinkPrefixes(const BuildSettings &settings);

// Appends to `state.detailUrls` the detail links of the checked states, skipping the "订单详情"
// links every row also has and links already collected (letter case ignored), and records each
// such order with its number and state in `state.listedOrders`. On the list pages an order's state
// text is itself a link to its detail page, which is how a query for "ALL" states is narrowed to
// the checked ones. A refund link beside it (its text a refund state) names the order by one of
// its query values, under whatever key: the listed order with that number takes its state, the
// strongest of several items' links. Stops early once `cancelRequested` answers true.
void CollectDetailLinks(const QList<PageLink> &links, const QStringList &detailLinkPrefixes,
                        DownloadRunState &state, const std::function<bool()> &cancelRequested);

enum class ListPageKind {
    OrderList,
    BrowserErrorPage,   // the browser could not reach the marketplace
    SessionExpiredPage, // the marketplace's login form came instead of the list
};

// Recognises the two error pages and otherwise reads the pager of the bought or sold list: sets
// `state.lastPageReached` on the last page, else moves `state.pageIndex` on.
[[nodiscard]] ListPageKind ReadListPage(const QString &pageText, Side side,
                                        DownloadRunState &state);
