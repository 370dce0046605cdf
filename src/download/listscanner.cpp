#include "download/listscanner.h"

#include "download/detailparser.h"
#include "orders/refundstate.h"
#include "orders/tradestatus.h"
#include "store/buildsettings.h"
#include "textutil/textutil.h"

#include <QHash>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

QStringList DetailLinkPrefixes(const BuildSettings &settings)
{
    const QString tradeDetail = u"/trade/detail/trade_item_detail.htm?"_s;
    return {settings.marketplaceTradeHost + tradeDetail,
            settings.mallTradeHost + u"/detail/orderdetail.htm?"_s,
            settings.marketplaceArchiveHost + tradeDetail,
            settings.marketplaceBuyerUnitHost + tradeDetail};
}

namespace {
bool isDetailLink(const QString &href, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (href.contains(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The query keys under which the detail links of the marketplace's hosts name the order.
const std::array orderNumberKeys{u"bizOrderId"_s, u"biz_order_id"_s, u"trade_id"_s, u"tradeId"_s,
                                 u"orderId"_s};

bool isDigits(const QString &value)
{
    return !value.isEmpty() &&
           std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Order numbers are long runs of digits; shorter ones in a link are flags, pages or positions.
constexpr qsizetype orderNumberDigits = 10;

// The order number a detail link names: the value of a key that names orders, else the one value
// that is a long run of digits. Empty when that key's value is no number, or when the link has
// no such key and no long number or more than one.
QString orderNumberOfLink(const QString &href)
{
    const QList<std::pair<QString, QString>> items =
        QUrlQuery(QUrl(href).query()).queryItems(QUrl::FullyDecoded);
    for (const QString &key : orderNumberKeys) {
        for (const auto &[name, value] : items) {
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return isDigits(value) ? value : QString();
        }
    }
    QString found;
    for (const auto &[name, value] : items) {
        if (value.size() < orderNumberDigits || !isDigits(value) || value == found)
            continue;
        if (!found.isEmpty())
            return {};
        found = value;
    }
    return found;
}

// Gives the listed orders the refund states of the page's refund links: the order whose number is
// one of a link's query values.
void attachRefunds(const QList<PageLink> &refundLinks, QList<ListedOrder> &listed)
{
    if (refundLinks.isEmpty())
        return;
    // Two links may name one order: each of its listed entries takes the state.
    QMultiHash<QString, qsizetype> byNumber;
    for (qsizetype i = 0; i < listed.size(); ++i) {
        if (!listed.at(i).bizOrderId.isEmpty())
            byNumber.insert(listed.at(i).bizOrderId, i);
    }
    for (const PageLink &link : refundLinks) {
        const QString state = TrimText(link.outerText);
        const QList<std::pair<QString, QString>> items =
            QUrlQuery(QUrl(link.href).query()).queryItems(QUrl::FullyDecoded);
        for (const auto &[name, value] : items) {
            const QList<qsizetype> entries = byNumber.values(value);
            for (const qsizetype entry : entries) {
                ListedOrder &order = listed[entry];
                order.refundState = RefundState::Stronger(order.refundState, state);
            }
            if (!entries.isEmpty())
                break;
        }
    }
}

void readBoughtPager(const QString &pageText, DownloadRunState &state)
{
    const QString activeItem = u"<LI class=\"item active\">"_s;
    bool last;
    if (pageText.contains(u"paging-arrow paging-arrow-right-grey"_s)) {
        last = true;
    } else if (!pageText.contains(activeItem)) {
        last = true; // no pager at all
    } else {
        // Asked past its last page the marketplace shows page 1 again.
        const QString current = TrimText(CutBetween(pageText, activeItem, u"</LI>"_s));
        last = IsDecimalText(current) && current.toDouble() == 1.0 && state.pageIndex > 1;
    }
    if (last)
        state.lastPageReached = true;
    else
        ++state.pageIndex;
}

void readSoldPager(const QString &pageText, DownloadRunState &state)
{
    const QString nextItem = u"<LI class=next-page>"_s;
    // A page without a next-page item has no further page either: asking on would never end.
    const bool last = !pageText.contains(nextItem) ||
                      CutBetween(pageText, nextItem, u"</LI>"_s).contains(u"disabled"_s);
    state.lastPageReached = last;
    if (!last)
        ++state.pageIndex;
}
} // namespace

void CollectDetailLinks(const QList<PageLink> &links, const QStringList &detailLinkPrefixes,
                        DownloadRunState &state, const std::function<bool()> &cancelRequested)
{
    const QString detailsLabel = u"订单详情"_s;
    QList<PageLink> refundLinks;
    for (const PageLink &link : links) {
        if (cancelRequested())
            return;
        const QString label = TrimText(link.outerText);
        if (RefundState::IsRefundText(label)) {
            refundLinks.append(link);
            continue;
        }
        if (!isDetailLink(link.href, detailLinkPrefixes) || label == detailsLabel ||
            !state.selectedStatusTexts.contains(label) ||
            state.detailUrls.contains(link.href, Qt::CaseInsensitive))
            continue;
        state.detailUrls.append(link.href);
        state.listedOrders.append(
            {link.href, orderNumberOfLink(link.href), StatusToCode(label), {}});
    }
    // A row's refund link may come before its status link: the page's orders are all known now.
    attachRefunds(refundLinks, state.listedOrders);
}

ListPageKind ReadListPage(const QString &pageText, Side side, DownloadRunState &state)
{
    if (IsBrowserErrorPage(pageText))
        return ListPageKind::BrowserErrorPage;
    if (IsLoginPage(pageText))
        return ListPageKind::SessionExpiredPage;
    if (side == Side::Bought)
        readBoughtPager(pageText, state);
    else
        readSoldPager(pageText, state);
    return ListPageKind::OrderList;
}
