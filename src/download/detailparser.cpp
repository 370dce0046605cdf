#include "download/detailparser.h"

#include "textutil/textutil.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

// Each layout's rules below are written in the order they are tried; a fallback only runs while
// the value so far is empty. cut() and trim() are the shared text helpers under short names, and
// `none` is the empty marker: the start or the end of the text.
namespace {

const QString none;

QString cut(const QString &text, const QString &startMarker, const QString &endMarker)
{
    return CutBetween(text, startMarker, endMarker);
}

QString trim(const QString &text)
{
    return TrimText(text);
}

// Cuts the fields out of the whole page and remembers the first field that starts but does not
// end: on a page cut short, that is a failure, not a shorter value.
class PageReader
{
public:
    explicit PageReader(const QString &page)
        : m_page(page)
    {}

    QString cut(const QString &startMarker, const QString &endMarker)
    {
        const qsizetype start = m_page.indexOf(startMarker);
        if (start >= 0 && !endMarker.isEmpty() &&
            m_page.indexOf(endMarker, start + startMarker.size()) < 0 && m_problem.isEmpty())
            m_problem = u"页面不完整: “%1”之后没有“%2”"_s.arg(startMarker, endMarker);
        return CutBetween(m_page, startMarker, endMarker);
    }

    [[nodiscard]] const QString &problem() const { return m_problem; }

private:
    const QString &m_page;
    QString m_problem;
};

// The page text ends with the body's end tag; a text without it was cut short.
QString pageEndTag()
{
    return u"</BODY>"_s;
}

QString closedStatus()
{
    return u"交易关闭"_s;
}

QString virtualGoods()
{
    return u"虚拟物品"_s;
}

QString decimalOrZero(const QString &amount)
{
    return IsDecimalText(amount) ? amount : u"0.00"_s;
}

// The state as the marketplace pages name it beside "当前订单状态：".
QString waitMarkerStatus(PageReader &page)
{
    return trim(page.cut(u"<STRONG>当前订单状态：<SPAN class=wait>"_s, u"</SPAN>"_s));
}

// An attribute value as written: in double quotes when it holds a blank or a quote.
QString withoutQuotes(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.sliced(1, value.size() - 2);
    return value;
}

// A nickname followed by the contact link the pages put after it.
QString withoutContactLink(const QString &nick)
{
    return nick.contains(u"<A class"_s) ? trim(cut(nick, none, u"<A class"_s)) : nick;
}

// The marketplace pages show the time of the "卖家发货" step of their progress bar.
QString marketplaceConsignTime(PageReader &page)
{
    return trim(cut(page.cut(u"<SPAN class=state>卖家发货</SPAN>"_s, u"</LI>"_s),
                    u"<SPAN class=datetime>"_s, u"</SPAN>"_s));
}

// A shipping method the page leaves out, while its post-type note reads "(虚拟物品)".
void applyVirtualGoodsNote(PageReader &page, OrderRecord &order)
{
    if (order.logistics_type.isEmpty() &&
        page.cut(u"<P class=post-type>("_s, u")"_s) == virtualGoods())
        order.logistics_type = virtualGoods();
}

// The address without the markup of its <SPAN> wrapper.
QString unwrapSpan(const QString &addr)
{
    if (addr.contains(u"</SPAN>"_s) && addr.contains(u"<SPAN"_s))
        return cut(cut(addr, u"<SPAN"_s, u"</SPAN>"_s), u">"_s, none);
    return addr;
}

OrderRecord parseMarketplaceBought(PageReader &page)
{
    OrderRecord order;
    order.doctype = 0;
    order.nick = cut(page.cut(u"<A class=user-nick"_s, u"</A>"_s), u">"_s, none);

    QString currentStep = page.cut(u"<LI class=\" current \">"_s, u"</LI>"_s);
    if (currentStep.isEmpty())
        currentStep = page.cut(u"<LI class=\"last  current \">"_s, u"</LI>"_s);
    order.trade_status = trim(cut(currentStep, u"<SPAN class=state>"_s, u"</SPAN>"_s));
    if (order.trade_status.isEmpty())
        order.trade_status = waitMarkerStatus(page);
    if (order.trade_status.isEmpty())
        order.trade_status = closedStatus();

    order.consign_time = marketplaceConsignTime(page);

    const QString logistics =
        page.cut(u"<DIV class=logistics-list>"_s, u"<DIV class=tabs-panels>"_s);
    order.logistics_type =
        trim(cut(cut(logistics, u"<DT>发货方式：</DT>"_s, u"</DD>"_s), u">"_s, none));
    if (order.logistics_type.isEmpty())
        order.logistics_type =
            trim(cut(page.cut(u"<TD class=label>运送方式：</TD>"_s, u"</TD>"_s), u"<TD>"_s, none));
    order.logistics_company =
        trim(cut(cut(logistics, u"<DT>物流公司：</DT>"_s, u"</DD>"_s), u">"_s, none));
    if (order.logistics_company.isEmpty())
        order.logistics_company =
            trim(cut(page.cut(u"<TD class=label>物流公司：</TD>"_s, u"</TD>"_s), u"<TD>"_s, none));
    order.logistics_id = trim(cut(cut(logistics, u"<DT>运单号码：</DT>"_s, u"</DD>"_s),
                                  u"<SPAN class=log-id>"_s, u"</SPAN>"_s));
    if (order.logistics_id.isEmpty())
        order.logistics_id =
            trim(cut(page.cut(u"<TD class=label>运单号：</TD>"_s, u"</TD>"_s), u"<TD>"_s, none));

    const QString contact = page.cut(u"<DIV class=contact-info>"_s, u"</DIV>"_s);
    QString sellerNick =
        cut(cut(contact, u"<DT>昵称：</DT>"_s, u"</DD>"_s), u"<DD>"_s, u"</SPAN>"_s);
    sellerNick = withoutContactLink(trim(cut(sellerNick, u">"_s, none)));
    if (sellerNick.isEmpty())
        sellerNick = trim(page.cut(u"data-nick=\""_s, u"\""_s));
    order.seller_nick = sellerNick;

    const QString orderBlock = page.cut(u"<DIV class=tabs-panels>"_s, u"<!-- end order-info -->"_s);
    order.addr = trim(cut(cut(orderBlock, u"<DT>收货地址： </DT>"_s, u"</DD>"_s), u"<DD>"_s, none));
    if (order.addr.isEmpty())
        order.addr = trim(
            cut(trim(page.cut(u"<TD class=label>收货地址：</TD>"_s, u"</TD>"_s)), u"<TD>"_s, none));
    if (order.addr.contains(u'>') && order.addr.contains(u'<'))
        order.addr = trim(cut(order.addr, u">"_s, u"<"_s));

    const QString misc = cut(orderBlock, u"<DIV class=misc-info>"_s, u"</DIV>"_s);
    order.bizOrderId = trim(cut(cut(misc, u"<DT>订单编号：</DT>"_s, u"</DD>"_s), u"<DD>"_s, none));
    if (order.bizOrderId.isEmpty())
        order.bizOrderId = trim(page.cut(
            u"<SPAN class=label>订单编号：</SPAN> <SPAN class=order-num>"_s, u"</SPAN>"_s));
    order.dealtime = trim(cut(cut(misc, u"<DT>成交时间：</DT>"_s, u"</DD>"_s), u"<DD>"_s, none));
    if (order.dealtime.contains(u"<SPAN>"_s))
        order.dealtime = trim(cut(order.dealtime, none, u"<SPAN>"_s));
    if (order.dealtime.isEmpty())
        order.dealtime = trim(page.cut(
            u"<SPAN class=label>成交时间：</SPAN> <SPAN class=trade-time>"_s, u"</SPAN>"_s));

    const QString orderTable = page.cut(u"<TBODY class=order>"_s, u"</TBODY>"_s);
    order.real_price = cut(orderTable, u"<BR>实付款： <STRONG>"_s, u"</STRONG>"_s);
    order.post_fee = trim(cut(orderTable, u"<LI>(快递 : "_s, u")</LI>"_s));
    if (order.post_fee.isEmpty())
        order.post_fee = trim(page.cut(u"<TD class=post-fee><SPAN>"_s, u"</SPAN>"_s));
    order.post_fee = decimalOrZero(order.post_fee);

    applyVirtualGoodsNote(page, order);
    return order;
}

OrderRecord parseMarketplaceSold(PageReader &page)
{
    OrderRecord order;
    order.doctype = 0;
    order.nick = page.cut(u"<SPAN class=nickname>"_s, u"</SPAN>"_s);

    order.trade_status = waitMarkerStatus(page);
    if (order.trade_status.isEmpty())
        order.trade_status = closedStatus();

    order.consign_time = marketplaceConsignTime(page);

    const QString logistics =
        page.cut(u"<TABLE class=\"simple-list logistics-info\">"_s, u"</TABLE>"_s);
    order.logistics_type =
        trim(cut(cut(logistics, u"<TH>运送方式：</TH>"_s, u"</TD>"_s), u"<TD>"_s, none));
    order.logistics_company =
        trim(cut(cut(logistics, u"<TH>物流公司名称：</TH>"_s, u"</TD>"_s), u"<TD>"_s, none));
    order.logistics_id =
        trim(cut(cut(logistics, u"<TH>运单号：</TH>"_s, u"</TD>"_s), u"<TD>"_s, u"<"_s));

    QString sellerNick =
        withoutContactLink(cut(page.cut(u"<A class=user-nick"_s, u"</A>"_s), u">"_s, none));
    if (sellerNick.isEmpty())
        sellerNick = trim(page.cut(u"data-nick=\""_s, u"\""_s));
    order.seller_nick = sellerNick;

    // The order details share the logistics table.
    const QString &orderBlock = logistics;
    order.addr = unwrapSpan(cut(orderBlock, u"<TH>收货地址：</TH>"_s, u"</TD>"_s));

    const QString misc = cut(orderBlock, u"<DIV class=misc-info>"_s, u"</DIV>"_s);
    order.bizOrderId = trim(cut(cut(misc, u"<DT>订单编号：</DT>"_s, u"</DD>"_s), u"<DD>"_s, none));
    if (order.bizOrderId.isEmpty())
        order.bizOrderId =
            trim(cut(cut(misc, u"<DT>订单编号： </DT>"_s, u"</DD>"_s), u"<DD>"_s, none));
    if (order.bizOrderId.isEmpty())
        order.bizOrderId = trim(page.cut(
            u"<SPAN class=label>订单编号：</SPAN> <SPAN class=order-num>"_s, u"</SPAN>"_s));
    order.dealtime = trim(cut(cut(misc, u"<DT>成交时间：</DT>"_s, u"</DD>"_s), u"<DD>"_s, none));
    if (order.dealtime.isEmpty())
        order.dealtime = trim(page.cut(
            u"<SPAN class=label>成交时间：</SPAN> <SPAN class=trade-time>"_s, u"</SPAN>"_s));
    if (order.dealtime.contains(u"<SPAN>"_s))
        order.dealtime = trim(cut(order.dealtime, none, u"<SPAN>"_s));

    const QString orderTable = page.cut(u"<TBODY class=order>"_s, u"</TBODY>"_s);
    order.real_price = cut(orderTable, u"<BR>实收款： <STRONG>"_s, u"</STRONG>"_s);
    order.post_fee = decimalOrZero(trim(cut(orderTable, u"<LI>(快递 : "_s, u" ) </LI>"_s)));

    applyVirtualGoodsNote(page, order);
    return order;
}

OrderRecord parseMall(PageReader &page, Side side)
{
    OrderRecord order;
    order.doctype = 1;

    const QString loggedInNick =
        trim(page.cut(u"class=\"j_UserNick sn-user-nick\" title="_s, u" "_s));
    const QString otherPartyNick = withoutQuotes(page.cut(u"class=short-dd-nick title="_s, u">"_s));
    if (side == Side::Bought) {
        order.nick = loggedInNick;
        order.seller_nick = otherPartyNick;
    } else {
        order.nick = otherPartyNick;
        order.seller_nick = loggedInNick;
    }

    order.trade_status = trim(
        cut(page.cut(u"<DD class=imfor-title>"_s, u"</DD>"_s), u"<H3>订单状态："_s, u"</H3>"_s));
    if (order.trade_status.isEmpty())
        order.trade_status = closedStatus();

    order.consign_time =
        trim(cut(page.cut(u"<TD class=trade-dropdown-title>发货时间：</TD>"_s, u"</TD></TR>"_s),
                 u"<TD class=trade-dropdown-data>"_s, none));

    const QString logistics = page.cut(u"<SPAN>物流：</SPAN>"_s, u"</DIV>"_s);
    order.logistics_type = cut(logistics, u"data-company-name=\""_s, u"\""_s);
    order.logistics_company = order.logistics_type;
    order.logistics_id = cut(logistics, u"data-mail-no=\""_s, u"\""_s);

    order.addr = unwrapSpan(
        trim(page.cut(u"class=address-detail data-show-address=\"false\">"_s, u"</DIV>"_s)));

    const QString table = page.cut(u"<LI class=\"table-list separate-top\">"_s, u"</TBODY>"_s);
    order.bizOrderId = cut(table, u"<DIV class=\"trade-imfor-dd imfor-short-dd\">"_s, u"</DIV>"_s);
    order.dealtime =
        trim(cut(cut(table, u"<TD class=trade-dropdown-title>成交时间：</TD>"_s, u"</TD>"_s),
                 u"<TD class=trade-dropdown-data>"_s, none));

    const QString header = page.cut(u"<TD class=header-content-logistics>"_s, u"</EM>"_s);
    order.real_price = cut(header, u"<EM>"_s, none);
    order.post_fee = decimalOrZero(cut(header, u"<DIV class=font-high-light>"_s, u"</DIV>"_s));
    return order;
}

Receiver receiverOf(const QStringList &pieces, int mobileAt, int phoneAt)
{
    return {pieces.at(0), pieces.at(mobileAt), phoneAt < 0 ? QString() : pieces.at(phoneAt)};
}

} // namespace

bool IsBrowserErrorPage(const QString &page)
{
    return page.contains(u"此程序无法显示网页"_s);
}

bool IsLoginPage(const QString &page)
{
    // The message box of the login form, hidden until there is a message, and the form's field.
    return page.contains(u"id=J_Message class=\"login-msg msg\""_s) ||
           page.contains(u"name=TPL_username"_s);
}

QString MallLayoutMarker(const QString &mallDomain)
{
    return u"title=天猫"_s + mallDomain;
}

Receiver SplitReceiver(const QString &addr, ReceiverSplitRule rule)
{
    QStringList pieces = SplitText(addr, u"，"_s, 9999);
    for (QString &piece : pieces)
        piece = trim(piece);
    const qsizetype count = pieces.size();

    switch (rule) {
    case ReceiverSplitRule::MarketplaceBought:
        if (count >= 5)
            return receiverOf(pieces, 1, 2);
        break;
    case ReceiverSplitRule::MarketplaceSold:
        if (count == 5)
            return receiverOf(pieces, 1, 2);
        if (count == 4)
            return receiverOf(pieces, 1, -1);
        break;
    case ReceiverSplitRule::Mall:
        if (count >= 9) {
            const QString &second = pieces.at(1);
            if (second.size() == 11 && IsDecimalText(second))
                return receiverOf(pieces, 1, 2);
            return receiverOf(pieces, 3, 4);
        }
        if (count >= 5)
            return receiverOf(pieces, 1, 2);
        if (count == 4)
            return receiverOf(pieces, 1, -1);
        break;
    }

    QStringList words = SplitText(addr, u" "_s, 9999);
    if (words.size() != 3)
        return {};
    for (QString &word : words)
        word = trim(word);
    return receiverOf(words, 1, 2);
}

ParsedOrder ParseOrderDetail(const QString &page, Side side, const QString &mallLayoutMarker)
{
    PageReader reader(page);
    OrderRecord order;
    ReceiverSplitRule rule;
    if (!mallLayoutMarker.isEmpty() && page.contains(mallLayoutMarker)) {
        order = parseMall(reader, side);
        rule = ReceiverSplitRule::Mall;
    } else if (side == Side::Bought) {
        order = parseMarketplaceBought(reader);
        rule = ReceiverSplitRule::MarketplaceBought;
    } else {
        order = parseMarketplaceSold(reader);
        rule = ReceiverSplitRule::MarketplaceSold;
    }

    // The values as a person reads them on the page, once the markup around them is gone.
    for (QString *field :
         {&order.nick, &order.trade_status, &order.bizOrderId, &order.dealtime, &order.real_price,
          &order.post_fee, &order.consign_time, &order.logistics_type, &order.logistics_company,
          &order.logistics_id, &order.addr, &order.seller_nick})
        *field = DecodeHtmlEntities(*field);

    const Receiver receiver = SplitReceiver(order.addr, rule);
    order.receiver_name = receiver.name;
    order.receiver_mobile = receiver.mobile;
    order.receiver_phone = receiver.phone;

    QString problem = reader.problem();
    if (!page.trimmed().endsWith(pageEndTag()))
        problem = u"页面不完整: 没有结尾的“%1”"_s.arg(pageEndTag());
    return {order, problem};
}

QString OrderSummaryLine(const OrderRecord &order)
{
    const std::array<std::pair<QString, QString>, 16> fields{{
        {u"订单类型:"_s, QString::number(order.doctype)},
        {u"买家昵称:"_s, order.nick},
        {u"订单状态："_s, order.trade_status},
        {u"订单号："_s, order.bizOrderId},
        {u"成交时间："_s, order.dealtime},
        {u"金额(含运费)："_s, order.real_price},
        {u"运费："_s, order.post_fee},
        {u"发货时间："_s, order.consign_time},
        {u"发货方式："_s, order.logistics_type},
        {u"物流公司："_s, order.logistics_company},
        {u"运单号码："_s, order.logistics_id},
        {u"收货地址："_s, order.addr},
        {u"卖家昵称："_s, order.seller_nick},
        {u"收货人："_s, order.receiver_name},
        {u"手机："_s, order.receiver_mobile},
        {u"电话："_s, order.receiver_phone},
    }};
    QString line;
    for (const auto &[label, value] : fields)
        line += label + value + u'|';
    return line;
}
