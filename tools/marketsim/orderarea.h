#pragma once

#include <QHash>
#include <QString>

class Marketplace;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
struct SimAccount;
struct SimOrder;

// The marketplace's order lists and detail pages, for the account of the request's session:
//   GET  /trade/itemlist/listBoughtItems.htm     bought list (filter in the query, 0-based pager
//                                                 with an active item and a next arrow that greys
//                                                 on the last page; asked past the end it shows
//                                                 page 1 again)
//   POST /trade/itemlist/list_sold_items.htm     sold list (filter in the form body; the next-page
//                                                 item is disabled on the last page)
//   GET  /trade/detail/trade_item_detail.htm     marketplace detail page, as the buyer or the
//                                                 seller sees it; archived orders in the older
//                                                 table form
//   GET  /detail/orderdetail.htm                 mall detail page (the order number under
//                                                 bizOrderId or the mall's own key)
// Each order row shows its state text as a link to its detail page, a refund link per item refund
// (text "退款中"/"退款成功"/"退款关闭" with blanks around, the order number under "tradeNo"), and
// an "订单详情" link. Without a session every page redirects to the login page.
//
//   POST /__admin/order-settings  {"pageSize": n, "expireAfterDetails": n,
//                                  "expireAfterListPages": n, "dropConnections": bool,
//                                  "mallDomain": "...", "archiveOrigin": "...",
//                                  "mallOrderKey": "trade_id",
//                                  "damagedDetails": {"<bizOrderId>": "<damage>", ...},
//                                  "damagedListPages": {"<page number>": "<damage>", ...}}
// A damaged page comes as a real site's page now and then does, every time it is asked for
// (damage names in detailDamageNames(); a list page has no amount: a cut in the amount cuts it
// in half, and the login variant does not apply).
class OrderArea
{
public:
    enum class DetailDamage {
        None,
        CutInAmount,     // the body ends inside the amount: "实收款： <strong>13"
        CutInHalf,       // the first half of the page's bytes
        WithoutEnd,      // everything but the closing "</body></html>"
        Empty,           // a 200 answer with no body
        GbkLabelledUtf8, // GBK bytes, the header and the page saying UTF-8
        Utf8LabelledGbk, // UTF-8 bytes, the header and the page saying GBK
        Utf8WithGbkMeta, // UTF-8 bytes, no charset in the header, the page saying GBK
        BusyPage,        // a whole page, but a "system busy" notice instead of the order
        AlwaysLogin,     // the login page, however often the session logs in again
    };
    // The damages by the names the administration request uses ("cut-in-amount", ...).
    [[nodiscard]] static const QHash<QString, DetailDamage> &detailDamageNames();

    struct Settings
    {
        int pageSize = 5;
        // After serving this many detail (or list) pages every session ends once, so that the
        // next page is the login page; 0 never.
        int expireAfterDetails = 0;
        int expireAfterListPages = 0;
        // Every order page request has its connection closed without an answer.
        bool dropConnections = false;
        QString mallDomain = QStringLiteral("tmall.com"); // in the mall pages' title marker
        // Where archived orders' detail links point; empty for the origin asked.
        QString archiveOrigin;
        QHash<QString, DetailDamage> damagedDetails; // by order number
        QHash<int, DetailDamage> damagedListPages;   // by page number, from 1, of both lists
        // The key of the order number in the mall's detail links. Under another key than
        // bizOrderId (trade_id, say) a tracking value and the seller's long number come first.
        QString mallOrderKey = QStringLiteral("bizOrderId");
    };

    static constexpr auto boughtListPath = "/trade/itemlist/listBoughtItems.htm";
    static constexpr auto soldListPath = "/trade/itemlist/list_sold_items.htm";
    static constexpr auto detailPath = "/trade/detail/trade_item_detail.htm";
    static constexpr auto mallDetailPath = "/detail/orderdetail.htm";

    explicit OrderArea(Marketplace &marketplace);

    void install(QHttpServer &server);

    [[nodiscard]] Settings &settings() { return m_settings; }
    [[nodiscard]] int detailPagesServed() const { return m_detailPagesServed; }

private:
    enum class ListKind { Bought, Sold };

    void answerList(ListKind kind, const QHttpServerRequest &request,
                    QHttpServerResponder &responder);
    void answerDetail(const QHttpServerRequest &request, QHttpServerResponder &responder);
    // Drops the connection or sends the login redirect; true when the request was answered so.
    bool refused(const QHttpServerRequest &request, QHttpServerResponder &responder,
                 const SimAccount *account);
    void countTowardsExpiry(int &served, int &expireAfter);

    [[nodiscard]] QString detailUrl(const QString &origin, const SimOrder &order) const;
    void reset();

    Marketplace &m_marketplace;
    Settings m_settings;
    int m_detailPagesServed = 0;
    int m_listPagesServed = 0;
};
