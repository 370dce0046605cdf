#include "download/listquery.h"

using namespace Qt::StringLiterals;

// Dates, tokens and numbers hold nothing that needs URL encoding, so the texts go out as they are.
namespace {
QString dayText(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd"_s);
}
} // namespace

ListRequest BoughtListRequest(const QString &tradeHost, const ListFilter &filter, int pageIndex)
{
    QString query = u"action=itemlist/QueryAction&event_submit_do_query=1"
                    u"&wrap=searchbar-expanded&bizOrderTimeBegin="_s +
                    dayText(filter.begin) + u"&bizOrderTimeEnd="_s + dayText(filter.end) +
                    u"&commentStatus=ALL"_s + u"&auctionStatus="_s + filter.statusToken +
                    u"&tradeDissension=ALL"_s;
    if (pageIndex > 0)
        query += u"&prePageNo="_s + QString::number(pageIndex) + u"&clickMore=0"_s +
                 u"&pageNum="_s + QString::number(pageIndex + 1);
    return {tradeHost + u"/trade/itemlist/listBoughtItems.htm?"_s + query, {}};
}

ListRequest SoldListRequest(const QString &tradeHost, const QString &sellerNumber,
                            const ListFilter &filter, int pageIndex)
{
    QString body =
        u"event_submit_do_query=1&closeorder_flag=1&isArchive=false&isArchiveDefault=0"
        u"&user_type=1&order=desc&order_type=orderList&isQueryMore=&select_shop_name="
        u"&isOwnOfficialShop=false&sellerNumID="_s +
        sellerNumber +
        u"&from_flag=&timeStamp=&sessionID=&authType=1&auctionTitle=&bizOrderTimeBegin="_s +
        dayText(filter.begin) + u"&bizOrderHourBegin=00"_s + u"&bizOrderMinBegin=00"_s +
        u"&bizOrderTimeEnd="_s + dayText(filter.end) + u"&bizOrderHourEnd=23"_s +
        u"&bizOrderMinEnd=59"_s + u"&buyerNick="_s + u"&auctionStatus="_s + filter.statusToken +
        u"&commentStatus=ALL"_s +
        u"&bizOrderId=&logisticsService=ALL&tradeDissension=ALL&auctionType=0"_s +
        u"&shopName=All&action=itemlist%2FQueryAction"_s;
    if (pageIndex > 0)
        body += u"&pageNum="_s + QString::number(pageIndex + 1);
    return {tradeHost + u"/trade/itemlist/list_sold_items.htm"_s, body};
}
