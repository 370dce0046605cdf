#include "orderarea.h"

#include "marketplace.h"
#include "simpage.h"

#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

// The pages are ordinary markup; the program's browser writes them back in the marker form its
// parsers read (upper-case tags, simple attribute values bare), so class names, the order of
// attributes, blanks and adjacent tags below are what the markers rely on.
namespace {

QString path(const char *literal)
{
    return QString::fromLatin1(literal);
}

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

QString timeText(const QDateTime &value)
{
    return value.isValid() ? value.toString(u"yyyy-MM-dd HH:mm:ss"_s) : QString();
}

QString pageHead(const QString &title)
{
    return PageHead(title) + u"</head>\n<body>\n"_s;
}

const QString pageEnd = u"</body>\n</html>\n"_s;

QString siteNav(const SimAccount &account)
{
    return u"<div id=\"site-nav\">您好，<a class=\"user-nick\" href=\"/my_taobao.htm\">"_s +
           html(account.nick) + u"</a> <a href=\"/member/logout.jhtml\">退出</a></div>\n"_s;
}

// ---- lists ----

struct ListFilter
{
    QDate begin;
    QDate end;
    QString status; // query token, "ALL" for every state
    int pageNumber = 1;
};

QList<const SimOrder *> matchingOrders(const QList<SimOrder> &orders, const ListFilter &filter,
                                       bool bought, const QString &nick)
{
    QList<const SimOrder *> found;
    for (const SimOrder &order : orders) {
        const QDate day = order.dealTime.date();
        if ((bought ? order.buyerNick : order.sellerNick) != nick ||
            (filter.begin.isValid() && day < filter.begin) ||
            (filter.end.isValid() && day > filter.end) ||
            (filter.status != u"ALL"_s && SimStatusToken(order.status) != filter.status))
            continue;
        found.append(&order);
    }
    std::stable_sort(found.begin(), found.end(), [](const SimOrder *a, const SimOrder *b) {
        return a->dealTime > b->dealTime;
    });
    return found;
}

// One link per item refund, beside the state link, under the refund pages' own key; the texts
// carry blanks around them as the real pages' do.
QString refundLinks(const SimOrder &order)
{
    QString links;
    for (qsizetype k = 0; k < order.refunds.size(); ++k)
        links += u"<br><a class=\"refund\" href=\"/refund/detail.htm?refundId=%1&amp;tradeNo=%2\"> "
                 "%3 </a>"_s.arg(k + 1)
                     .arg(order.bizOrderId, html(order.refunds.at(k)));
    return links;
}

QString orderRows(const QList<const SimOrder *> &orders,
                  const std::function<QString(const SimOrder &)> &urlOf, bool bought)
{
    QString rows;
    for (const SimOrder *order : orders) {
        const QString url = html(urlOf(*order));
        const QString otherParty = bought ? order->sellerNick : order->buyerNick;
        rows += u"<tbody class=\"order-row\" data-id=\""_s + order->bizOrderId + u"\">\n"_s +
                u"<tr class=\"sep-row\"><td colspan=\"4\">订单号：<span class=\"order-id\">"_s +
                order->bizOrderId + u"</span> 成交时间："_s + timeText(order->dealTime) +
                u" <a class=\"party\" href=\"/shop.htm?nick="_s + html(otherParty) + u"\">"_s +
                html(otherParty) + u"</a></td></tr>\n"_s +
                u"<tr><td class=\"item\"><a href=\"/item.htm?title="_s + html(order->itemTitle) +
                u"\">"_s + html(order->itemTitle) + u"</a></td><td class=\"price\">"_s +
                html(order->realPrice) + u"</td><td class=\"state\"><a href=\""_s + url + u"\">"_s +
                SimStatusText(order->status) + u"</a>"_s + refundLinks(*order) +
                u"<br><a href=\""_s + url + u"\">订单详情</a></td></tr>\n</tbody>\n"_s;
    }
    return rows;
}

QString boughtPager(int pageNumber, int pageCount)
{
    if (pageCount == 0)
        return {};
    QString pager = u"<ul class=\"paging\">\n"_s;
    for (int page = 1; page <= pageCount; ++page)
        pager += page == pageNumber ? u"<li class=\"item active\">%1</li>\n"_s.arg(page)
                                    : u"<li class=\"item\"><a href=\"#\">%1</a></li>\n"_s.arg(page);
    const bool last = pageNumber >= pageCount;
    pager += u"<li class=\"next\"><a class=\"paging-arrow paging-arrow-right"_s +
             (last ? u"-grey"_s : QString()) + u"\" href=\"#\">下一页</a></li>\n</ul>\n"_s;
    return pager;
}

QString soldPager(int pageNumber, int pageCount)
{
    const bool last = pageNumber >= pageCount;
    return u"<ul class=\"pagination\">\n<li class=\"prev-page\"><span>上一页</span></li>\n"_s +
           u"<li class=\"current\">%1/%2</li>\n"_s.arg(pageNumber).arg(std::max(pageCount, 1)) +
           (last ? u"<li class=\"next-page\"><span class=\"disabled\">下一页</span></li>\n"_s
                 : u"<li class=\"next-page\"><a href=\"#\">下一页</a></li>\n"_s) +
           u"</ul>\n"_s;
}

// ---- detail pages ----

// The buyer's progress bar: its current step names the state, except for paid orders (the wait
// marker says it) and closed ones (nothing says it).
QString progressBar(const SimOrder &order, bool buyerView)
{
    const int current = !buyerView          ? 0
                        : order.status == 3 ? 1
                        : order.status == 1 ? 3
                        : order.status == 5 ? 4
                                            : 0;
    const auto step = [current](int number, const QString &state, const QString &time) -> QString {
        QString cls = number == 1 ? u"first"_s : QString();
        if (number == 4)
            cls = current == 4 ? u"last  current "_s : u"last"_s;
        else if (number == current)
            cls = u" current "_s;
        return u"<li"_s + (cls.isEmpty() ? QString() : u" class=\""_s + cls + u'"') +
               u"><span class=\"state\">"_s + state + u"</span>"_s +
               (time.isEmpty() ? QString() : u"<span class=\"datetime\">"_s + time + u"</span>"_s) +
               u"</li>\n"_s;
    };
    return u"<ol class=\"trade-progress\">\n"_s + step(1, u"拍下宝贝"_s, timeText(order.dealTime)) +
           step(2, u"付款到支付宝"_s, order.status == 3 ? QString() : timeText(order.dealTime)) +
           step(3, u"卖家发货"_s, timeText(order.consignTime)) + step(4, u"确认收货"_s, {}) +
           u"</ol>\n"_s;
}

QString buyerWaitMarker(const SimOrder &order)
{
    if (order.status != 2)
        return {};
    return u"<div class=\"status\"><strong>当前订单状态：<span "
           u"class=\"wait\">买家已付款，等待卖家发货"
           "</span></strong></div>\n"_s;
}

QString orderTable(const SimOrder &order, const QString &amountLabel, const QString &feeEnd)
{
    return u"<table class=\"order-table\">\n<tbody class=\"order\">\n<tr><td class=\"item\">"_s +
           html(order.itemTitle) + u"</td><td><ul><li>(快递 : "_s + html(order.postFee) + feeEnd +
           u"</li></ul></td><td class=\"amount\">"_s + html(order.realPrice) + u"<br>"_s +
           amountLabel + u" <strong>"_s + html(order.realPrice) +
           u"</strong></td></tr>\n</tbody>\n</table>\n"_s;
}

QString virtualGoodsNote(const SimOrder &order)
{
    return order.virtualGoods ? u"<p class=\"post-type\">(虚拟物品)</p>\n"_s : QString();
}

QString buyerDetailPage(const SimOrder &order, const SimAccount &account)
{
    QString logistics = u"<div class=\"logistics-list\">\n<dl>\n"_s;
    if (!order.logisticsType.isEmpty())
        logistics += u"<dt>发货方式：</dt><dd>"_s + html(order.logisticsType) + u"</dd>\n"_s;
    logistics += u"<dt>物流公司：</dt><dd>"_s + html(order.logisticsCompany) + u"</dd>\n"_s +
                 u"<dt>运单号码：</dt><dd><span class=\"log-id\">"_s + html(order.logisticsId) +
                 u"</span> <a href=\"#\">查看物流</a></dd>\n</dl>\n</div>\n"_s;
    return pageHead(u"已买到的宝贝 - 交易详情"_s) + siteNav(account) + progressBar(order, true) +
           buyerWaitMarker(order) + logistics +
           u"<div class=\"contact-info\">\n<dl><dt>昵称：</dt><dd><span class=\"nick\">"_s +
           html(order.sellerNick) +
           u" <a class=\"ww-inline\" href=\"#\">和我联系</a></span></dd></dl>\n</div>\n"_s +
           u"<div class=\"tabs-panels\">\n<div class=\"order-info\">\n"_s +
           u"<dl><dt>收货地址： </dt><dd>"_s + html(order.address) + u"</dd></dl>\n"_s +
           u"<div class=\"misc-info\"><dl><dt>订单编号：</dt><dd>"_s + order.bizOrderId +
           u"</dd><dt>成交时间：</dt><dd>"_s + timeText(order.dealTime) +
           u"</dd></dl></div>\n</div><!-- end order-info -->\n</div>\n"_s +
           orderTable(order, u"实付款："_s, u")"_s) + virtualGoodsNote(order) + pageEnd;
}

// The older buyer page that archived orders keep: label tables, the seller in a data attribute.
QString archivedBuyerDetailPage(const SimOrder &order, const SimAccount &account)
{
    QString rows;
    if (!order.logisticsType.isEmpty())
        rows += u"<tr><td class=\"label\">运送方式：</td><td>"_s + html(order.logisticsType) +
                u"</td></tr>\n"_s;
    rows += u"<tr><td class=\"label\">物流公司：</td><td>"_s + html(order.logisticsCompany) +
            u"</td></tr>\n<tr><td class=\"label\">运单号：</td><td>"_s + html(order.logisticsId) +
            u"</td></tr>\n<tr><td class=\"label\">收货地址：</td><td>"_s + html(order.address) +
            u"</td></tr>\n"_s;
    return pageHead(u"已买到的宝贝 - 交易详情（历史订单）"_s) + siteNav(account) +
           progressBar(order, true) + buyerWaitMarker(order) +
           u"<div class=\"order-head\"><span class=\"label\">订单编号：</span> <span "
           "class=\"order-num\">"_s +
           order.bizOrderId +
           u"</span> <span class=\"label\">成交时间：</span> <span class=\"trade-time\">"_s +
           timeText(order.dealTime) + u"</span> <a class=\"ww-inline\" data-nick=\""_s +
           html(order.sellerNick) + u"\" href=\"#\">和卖家联系</a></div>\n"_s +
           u"<table class=\"info-table\">\n<tbody>\n"_s + rows +
           u"<tr><td class=\"label\">运费：</td><td class=\"post-fee\"><span>"_s +
           html(order.postFee) + u"</span></td></tr>\n</tbody>\n</table>\n"_s +
           u"<table class=\"order-table\">\n<tbody class=\"order\">\n<tr><td>"_s +
           html(order.itemTitle) + u"</td><td>"_s + html(order.realPrice) +
           u"<br>实付款： <strong>"_s + html(order.realPrice) +
           u"</strong></td></tr>\n</tbody>\n</table>\n"_s + virtualGoodsNote(order) + pageEnd;
}

QString sellerStatusPhrase(int status)
{
    switch (status) {
    case 1:
        return u"卖家已发货，等待买家确认"_s;
    case 2:
        return u"买家已付款，等待卖家发货"_s;
    case 3:
        return u"等待买家付款"_s;
    case 5:
        return u"交易成功"_s;
    default:
        return {}; // a closed trade shows no wait marker
    }
}

QString sellerDetailPage(const SimOrder &order, const SimAccount &account)
{
    const QString phrase = sellerStatusPhrase(order.status);
    return pageHead(u"已卖出的宝贝 - 交易详情"_s) + siteNav(account) + progressBar(order, false) +
           (phrase.isEmpty()
                ? QString()
                : u"<div class=\"status\"><strong>当前订单状态：<span class=\"wait\">"_s + phrase +
                      u"</span></strong></div>\n"_s) +
           u"<div class=\"buyer-info\">买家：<span class=\"nickname\">"_s + html(order.buyerNick) +
           u"</span></div>\n"_s + u"<table class=\"simple-list logistics-info\">\n<tbody>\n"_s +
           u"<tr><th>收货地址：</th><td><span class=\"addr\">"_s + html(order.address) +
           u"</span></td></tr>\n<tr><th>运送方式：</th><td>"_s + html(order.logisticsType) +
           u"</td></tr>\n<tr><th>物流公司名称：</th><td>"_s + html(order.logisticsCompany) +
           u"</td></tr>\n<tr><th>运单号：</th><td>"_s + html(order.logisticsId) +
           u" <a href=\"#\">查看物流</a></td></tr>\n"_s +
           u"<tr><td colspan=\"2\"><div class=\"misc-info\"><dl><dt>订单编号： </dt><dd>"_s +
           order.bizOrderId + u"</dd><dt>成交时间：</dt><dd>"_s + timeText(order.dealTime) +
           u"</dd></dl></div></td></tr>\n</tbody>\n</table>\n"_s +
           orderTable(order, u"实收款："_s, u" ) "_s) + pageEnd;
}

QString mallDetailPage(const SimOrder &order, const SimAccount &account, const QString &domain)
{
    const bool buyerView = account.nick == order.buyerNick;
    const QString otherParty = buyerView ? order.sellerNick : order.buyerNick;
    QString times = u"<tr><td class=\"trade-dropdown-title\">成交时间：</td><td "
                    "class=\"trade-dropdown-data\">"_s +
                    timeText(order.dealTime) + u"</td></tr>\n"_s;
    if (order.consignTime.isValid())
        times += u"<tr><td class=\"trade-dropdown-title\">发货时间：</td><td "
                 "class=\"trade-dropdown-data\">"_s +
                 timeText(order.consignTime) + u"</td></tr>\n"_s;
    return pageHead(u"天猫 - 订单详情"_s) +
           u"<div id=\"site-nav\"><a class=\"j_UserNick sn-user-nick\" title=\""_s +
           html(account.nick) + u"\" href=\"/my_taobao.htm\">"_s + html(account.nick) +
           u"</a></div>\n<div class=\"logo\"><a title=\"天猫"_s + html(domain) +
           u"\" href=\"/\">天猫</a></div>\n"_s +
           u"<dl class=\"imfor\"><dd class=\"imfor-title\"><h3>订单状态："_s +
           SimStatusText(order.status) + u"</h3></dd></dl>\n"_s +
           u"<div class=\"logistics\"><span>物流：</span><span class=\"company\" "
           "data-company-name=\""_s +
           html(order.logisticsCompany) + u"\" data-mail-no=\""_s + html(order.logisticsId) +
           u"\">"_s + html(order.logisticsCompany) + u"</span></div>\n"_s +
           u"<div class=\"address-detail\" data-show-address=\"false\">"_s + html(order.address) +
           u"</div>\n"_s + u"<ul class=\"trade-list\"><li class=\"table-list separate-top\">"_s +
           u"<div class=\"trade-imfor-dd imfor-short-dd\">"_s + order.bizOrderId +
           u"</div><span class=\"short-dd-nick\" title=\""_s + html(otherParty) + u"\">"_s +
           html(otherParty) + u"</span>\n<table>\n<tbody>\n"_s + times +
           u"</tbody>\n</table>\n</li></ul>\n"_s +
           u"<table class=\"header\">\n<tbody>\n<tr><td class=\"header-content-logistics\">"_s +
           u"<div class=\"font-high-light\">"_s + html(order.postFee) + u"</div>"_s +
           (buyerView ? u"实付款："_s : u"实收款："_s) + u"<em>"_s + html(order.realPrice) +
           u"</em></td></tr>\n</tbody>\n</table>\n"_s + pageEnd;
}

QString noOrderPage()
{
    return pageHead(u"交易详情"_s) + u"<p class=\"error\">您无权查看该订单。</p>\n"_s + pageEnd;
}

QString origin(const QHttpServerRequest &request)
{
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("host", Qt::CaseInsensitive) == 0)
            return u"http://"_s + QString::fromLatin1(value);
    }
    return {};
}

void sendPage(const Marketplace &marketplace, QHttpServerResponder &responder, const QString &page)
{
    marketplace.writePage(responder, page.toUtf8(), "text/html; charset=utf-8");
}

QByteArray gbkBytes(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString withMetaCharset(QString page, const QString &charset)
{
    return page.replace(u"<meta charset=\"utf-8\">"_s, u"<meta charset=\""_s + charset + u"\">"_s);
}

QString busyPage()
{
    return pageHead(u"系统繁忙"_s) +
           u"<div class=\"busy\"><h2>系统繁忙，请稍后再试。</h2></div>\n"_s + pageEnd;
}

// Sends a page as damaged as asked for; `amount` is the amount a cut in the amount cuts into.
void sendDamagedPage(const Marketplace &marketplace, QHttpServerResponder &responder,
                     const QString &page, const QString &amount, OrderArea::DetailDamage damage)
{
    using Damage = OrderArea::DetailDamage;
    switch (damage) {
    case Damage::None:
    case Damage::AlwaysLogin:
        sendPage(marketplace, responder, page);
        return;
    case Damage::CutInAmount: {
        // The amount shows in a <strong> on the marketplace's pages and in an <em> on the mall's.
        qsizetype at = page.indexOf(u"<strong>"_s + html(amount));
        qsizetype tag = 8;
        if (at < 0) {
            at = page.indexOf(u"<em>"_s + html(amount));
            tag = 4;
        }
        if (at >= 0) {
            sendPage(marketplace, responder, page.left(at + tag + 2));
            return;
        }
        [[fallthrough]];
    }
    case Damage::CutInHalf:
        marketplace.writePage(responder, page.toUtf8().left(page.toUtf8().size() / 2),
                              "text/html; charset=utf-8");
        return;
    case Damage::WithoutEnd:
        sendPage(marketplace, responder, page.left(page.size() - pageEnd.size()));
        return;
    case Damage::Empty:
        marketplace.writePage(responder, QByteArray(), "text/html; charset=utf-8");
        return;
    case Damage::GbkLabelledUtf8:
        marketplace.writePage(responder, gbkBytes(page), "text/html; charset=utf-8");
        return;
    case Damage::Utf8LabelledGbk:
        marketplace.writePage(responder, withMetaCharset(page, u"gbk"_s).toUtf8(),
                              "text/html; charset=GBK");
        return;
    case Damage::Utf8WithGbkMeta:
        marketplace.writePage(responder, withMetaCharset(page, u"gbk"_s).toUtf8(), "text/html");
        return;
    case Damage::BusyPage:
        sendPage(marketplace, responder, busyPage());
        return;
    }
}

} // namespace

OrderArea::OrderArea(Marketplace &marketplace)
    : m_marketplace(marketplace)
{
    m_marketplace.addResetHook([this] { reset(); });
}

void OrderArea::reset()
{
    m_settings = Settings();
    m_detailPagesServed = 0;
    m_listPagesServed = 0;
}

void OrderArea::install(QHttpServer &server)
{
    using Method = QHttpServerRequest::Method;
    server.route(path(boughtListPath), Method::Get,
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     answerList(ListKind::Bought, request, responder);
                 });
    server.route(path(soldListPath), Method::Post,
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     answerList(ListKind::Sold, request, responder);
                 });
    for (const char *detail : {detailPath, mallDetailPath}) {
        server.route(path(detail), Method::Get,
                     [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                         answerDetail(request, responder);
                     });
    }
    server.route(
        u"/__admin/order-settings"_s, Method::Post, [this](const QHttpServerRequest &request) {
            const QJsonObject object = QJsonDocument::fromJson(request.body()).object();
            Settings &s = m_settings;
            s.pageSize = std::max(1, object.value(u"pageSize"_s).toInt(s.pageSize));
            s.expireAfterDetails =
                object.value(u"expireAfterDetails"_s).toInt(s.expireAfterDetails);
            s.expireAfterListPages =
                object.value(u"expireAfterListPages"_s).toInt(s.expireAfterListPages);
            s.dropConnections = object.value(u"dropConnections"_s).toBool(s.dropConnections);
            s.mallDomain = object.value(u"mallDomain"_s).toString(s.mallDomain);
            s.archiveOrigin = object.value(u"archiveOrigin"_s).toString(s.archiveOrigin);
            s.mallOrderKey = object.value(u"mallOrderKey"_s).toString(s.mallOrderKey);
            const QJsonObject damaged = object.value(u"damagedDetails"_s).toObject();
            for (auto entry = damaged.begin(); entry != damaged.end(); ++entry)
                s.damagedDetails.insert(
                    entry.key(),
                    detailDamageNames().value(entry.value().toString(), DetailDamage::None));
            const QJsonObject damagedPages = object.value(u"damagedListPages"_s).toObject();
            for (auto entry = damagedPages.begin(); entry != damagedPages.end(); ++entry)
                s.damagedListPages.insert(
                    entry.key().toInt(),
                    detailDamageNames().value(entry.value().toString(), DetailDamage::None));
            return QHttpServerResponse(QJsonObject{{u"ok"_s, true}});
        });
}

bool OrderArea::refused(const QHttpServerRequest &request, QHttpServerResponder &responder,
                        const SimAccount *account)
{
    m_marketplace.recordRequest(request);
    if (m_settings.dropConnections) {
        responder.socket()->abort();
        return true;
    }
    if (!account) {
        responder.write({{"Location", "/member/login.jhtml?style=mini"}},
                        QHttpServerResponder::StatusCode::Found);
        return true;
    }
    return false;
}

void OrderArea::countTowardsExpiry(int &served, int &expireAfter)
{
    ++served;
    if (expireAfter > 0 && served >= expireAfter) {
        expireAfter = 0;
        m_marketplace.expireAllSessions();
    }
}

QString OrderArea::detailUrl(const QString &requestOrigin, const SimOrder &order) const
{
    const QString id = u"?bizOrderId="_s + order.bizOrderId;
    if (order.layout == SimOrder::Layout::Mall) {
        const QString &key = m_settings.mallOrderKey;
        return requestOrigin + path(mallDetailPath) +
               (key == u"bizOrderId"_s ? id
                                       : u"?spm=a1z09.2.0.0.5d4b&seller_id=2200000001&"_s + key +
                                             u'=' + order.bizOrderId);
    }
    if (order.onArchiveHost) {
        const QString archive =
            m_settings.archiveOrigin.isEmpty() ? requestOrigin : m_settings.archiveOrigin;
        return archive + path(detailPath) + id + u"&isArchive=true"_s;
    }
    return requestOrigin + path(detailPath) + id;
}

void OrderArea::answerList(ListKind kind, const QHttpServerRequest &request,
                           QHttpServerResponder &responder)
{
    const SimAccount *account = m_marketplace.sessionAccount(request);
    if (refused(request, responder, account))
        return;

    const bool bought = kind == ListKind::Bought;
    const auto value = [&](const QString &key) {
        return bought ? request.query().queryItemValue(key, QUrl::FullyDecoded)
                      : Marketplace::formValue(request.body(), key);
    };
    ListFilter filter;
    filter.begin = QDate::fromString(value(u"bizOrderTimeBegin"_s), u"yyyy-MM-dd"_s);
    filter.end = QDate::fromString(value(u"bizOrderTimeEnd"_s), u"yyyy-MM-dd"_s);
    filter.status = value(u"auctionStatus"_s);
    if (filter.status.isEmpty())
        filter.status = u"ALL"_s;
    filter.pageNumber = std::max(1, value(u"pageNum"_s).toInt());

    const QList<const SimOrder *> orders =
        matchingOrders(m_marketplace.data().orders, filter, bought, account->nick);
    const int pageSize = m_settings.pageSize;
    const int pageCount = int((orders.size() + pageSize - 1) / pageSize);
    int pageNumber = filter.pageNumber;
    if (pageNumber > pageCount)
        pageNumber = bought ? 1 : std::max(pageCount, 1); // the bought list starts over
    const QList<const SimOrder *> shown =
        orders.mid(qsizetype(pageNumber - 1) * pageSize, pageSize);

    const QString requestOrigin = origin(request);
    const auto urlOf = [this, &requestOrigin](const SimOrder &order) {
        return detailUrl(requestOrigin, order);
    };
    QString page = pageHead(bought ? u"已买到的宝贝"_s : u"已卖出的宝贝"_s) + siteNav(*account) +
                   u"<table class=\"order-list\">\n"_s + orderRows(shown, urlOf, bought) +
                   u"</table>\n"_s;
    if (orders.isEmpty())
        page += u"<p class=\"empty\">没有符合条件的宝贝，请尝试其他搜索条件。</p>\n"_s;
    page +=
        (bought ? boughtPager(pageNumber, pageCount) : soldPager(pageNumber, pageCount)) + pageEnd;
    sendDamagedPage(m_marketplace, responder, page, {},
                    m_settings.damagedListPages.value(filter.pageNumber, DetailDamage::None));
    countTowardsExpiry(m_listPagesServed, m_settings.expireAfterListPages);
}

const QHash<QString, OrderArea::DetailDamage> &OrderArea::detailDamageNames()
{
    static const QHash<QString, DetailDamage> names{
        {u"cut-in-amount"_s, DetailDamage::CutInAmount},
        {u"cut-in-half"_s, DetailDamage::CutInHalf},
        {u"without-end"_s, DetailDamage::WithoutEnd},
        {u"empty"_s, DetailDamage::Empty},
        {u"gbk-labelled-utf8"_s, DetailDamage::GbkLabelledUtf8},
        {u"utf8-labelled-gbk"_s, DetailDamage::Utf8LabelledGbk},
        {u"utf8-with-gbk-meta"_s, DetailDamage::Utf8WithGbkMeta},
        {u"busy-page"_s, DetailDamage::BusyPage},
        {u"always-login"_s, DetailDamage::AlwaysLogin},
    };
    return names;
}

void OrderArea::answerDetail(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    QString id = request.query().queryItemValue(u"bizOrderId"_s);
    if (id.isEmpty())
        id = request.query().queryItemValue(m_settings.mallOrderKey);
    const DetailDamage damage = m_settings.damagedDetails.value(id, DetailDamage::None);
    const SimAccount *account =
        damage == DetailDamage::AlwaysLogin ? nullptr : m_marketplace.sessionAccount(request);
    if (refused(request, responder, account))
        return;

    const SimOrder *order = m_marketplace.data().order(id);
    const bool party =
        order && (order->buyerNick == account->nick || order->sellerNick == account->nick);
    QString page;
    if (!party)
        page = noOrderPage();
    else if (order->layout == SimOrder::Layout::Mall)
        page = mallDetailPage(*order, *account, m_settings.mallDomain);
    else if (order->buyerNick != account->nick)
        page = sellerDetailPage(*order, *account);
    else if (order->onArchiveHost)
        page = archivedBuyerDetailPage(*order, *account);
    else
        page = buyerDetailPage(*order, *account);
    if (party)
        sendDamagedPage(m_marketplace, responder, page, order->realPrice, damage);
    else
        sendPage(m_marketplace, responder, page);
    countTowardsExpiry(m_detailPagesServed, m_settings.expireAfterDetails);
}
