#include "consignarea.h"

#include "loginarea.h"
#include "marketplace.h"
#include "simpage.h"

#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString pageStyle = uR"(body { font-family: sans-serif; background: #f5f5f5; }
.consign { width: 640px; margin: 20px auto; padding: 20px; background: #fff; }
.logis-block { margin: 6px 0; }
.msg-success { color: #080; font-size: 18px; }
.msg-error { color: #c00; }
)"_s;

// Each confirm button asks before a script submits the form; a block's button works only once its
// link has opened the block.
const QString consignScript = uR"(<script>
var opened = { own: false, others: false };
function openOwn() {
    document.getElementById('logis-own').style.display = '';
    opened.own = true;
    return false;
}
function openOthers() {
    if (!opened.own)
        return false;
    document.getElementById('logis-others').style.display = '';
    opened.others = true;
    return false;
}
function post(kind, company, waybill) {
    var form = document.orderForm;
    form.kind.value = kind;
    form.company.value = company;
    form.waybill.value = waybill;
    if (confirm('确认发货吗?'))
        form.submit();
}
function shipOwn(code) {
    if (!opened.own) {
        alert('请先选择自己联系物流');
        return;
    }
    post('own', code, document.getElementById('offlineMailNo' + code).value);
}
function shipOther() {
    if (!opened.others) {
        alert('请先选择其他物流公司');
        return;
    }
    var list = document.getElementById('logis:LeSelector');
    post('other', list.selectedIndex < 0 ? '' : list.value,
         document.getElementById('logis:other').value);
}
function onsubmitForm() {
    if (opened.own) {
        var inputs = document.querySelectorAll('input.own-waybill');
        for (var i = 0; i < inputs.length; ++i) {
            if (inputs[i].value) {
                post('own', inputs[i].getAttribute('data-code'), inputs[i].value);
                return;
            }
        }
    }
    if (opened.others && document.getElementById('logis:other').value) {
        shipOther();
        return;
    }
    post('none', '', '');
}
</script>
)"_s;

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString messagePage(const QString &title, const QString &html)
{
    return PageHead(title, pageStyle) + u"</head><body><div class=\"consign\">"_s + html +
           u"</div></body></html>"_s;
}

const ConsignArea::Courier *findCourier(const QList<ConsignArea::Courier> &couriers,
                                        const QString &code)
{
    for (const ConsignArea::Courier &courier : couriers) {
        if (courier.code == code)
            return &courier;
    }
    return nullptr;
}

} // namespace

const QList<ConsignArea::Courier> &ConsignArea::ownBlockCouriers()
{
    static const QList<Courier> couriers{
        {u"EMS"_s, u"EMS"_s},      {u"SF"_s, u"顺丰速运"_s},  {u"STO"_s, u"申通快递"_s},
        {u"YTO"_s, u"圆通速递"_s}, {u"ZTO"_s, u"中通快递"_s}, {u"YUNDA"_s, u"韵达快递"_s},
    };
    return couriers;
}

const QList<ConsignArea::Courier> &ConsignArea::otherCouriers()
{
    static const QList<Courier> couriers{
        {u"7"_s, u"百世汇通"_s},     {u"8"_s, u"天天快递"_s},  {u"9"_s, u"宅急送"_s},
        {u"10"_s, u"德邦物流"_s},    {u"11"_s, u"全峰快递"_s}, {u"12"_s, u"国通快递"_s},
        {u"13"_s, u"优速快递"_s},    {u"14"_s, u"快捷快递"_s}, {u"15"_s, u"中国邮政"_s},
        {u"16"_s, u"EMS经济快递"_s}, {u"17"_s, u"安能物流"_s},
    };
    return couriers;
}

ConsignArea::ConsignArea(Marketplace &marketplace)
    : m_marketplace(marketplace)
{
    m_marketplace.addResetHook([this] {
        m_settings = Settings();
        m_shipments.clear();
        m_pagesServed = 0;
    });
}

void ConsignArea::install(QHttpServer &server)
{
    const QString path = QString::fromLatin1(consignPath);
    server.route(path, QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &request) { return showPage(request); });
    server.route(path, QHttpServerRequest::Method::Post,
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     // A handler that answers through the responder skips the after-request hook.
                     m_marketplace.recordRequest(request);
                     answerAfter(submit(request), std::move(responder), m_settings.postDelayMs);
                 });
}

void ConsignArea::answerAfter(QHttpServerResponse &&response, QHttpServerResponder &&responder,
                              int delayMs)
{
    if (delayMs <= 0) {
        response.write(std::move(responder));
        return;
    }
    // The answer waits on a timer, so the simulator goes on serving other requests. The timer
    // belongs to the connection: a client that went away (a killed program) takes the answer
    // with it, and nothing is written to a connection that is gone.
    QTcpSocket *connection = responder.socket();
    auto answer = std::make_shared<QHttpServerResponse>(std::move(response));
    auto heldResponder = std::make_shared<QHttpServerResponder>(std::move(responder));
    QTimer::singleShot(delayMs, connection,
                       [answer, heldResponder] { answer->write(std::move(*heldResponder)); });
}

SimOrder *ConsignArea::shippableOrder(const SimAccount &account, const QString &orderNumber)
{
    // Walked with non-const iterators: the order list shares its data with the marketplace's
    // initial data until it is written, and a shipment must not change the initial data.
    for (SimOrder &order : m_marketplace.data().orders) {
        if (order.bizOrderId == orderNumber)
            return account.kind == SimAccount::Kind::Sell && order.sellerNick == account.nick &&
                           order.status == 2
                       ? &order
                       : nullptr;
    }
    return nullptr;
}

QHttpServerResponse ConsignArea::sessionEndedAnswer()
{
    switch (m_settings.sessionEnded) {
    case SessionEndedAnswer::Redirect:
        break;
    case SessionEndedAnswer::LoginInPlace:
        return Marketplace::htmlPage(m_marketplace.login().sessionEndedPage(false));
    case SessionEndedAnswer::MessageInPlace:
        return Marketplace::htmlPage(m_marketplace.login().sessionEndedPage(true));
    }
    return Marketplace::redirect(QString::fromLatin1(LoginArea::loginPath) + u"?style=mini"_s);
}

QHttpServerResponse ConsignArea::showPage(const QHttpServerRequest &request)
{
    const SimAccount *account = m_marketplace.sessionAccount(request);
    if (!account)
        return sessionEndedAnswer();
    if (m_settings.expireAfterPages > 0 && ++m_pagesServed > m_settings.expireAfterPages) {
        m_settings.expireAfterPages = 0;
        m_marketplace.expireAllSessions();
        return sessionEndedAnswer();
    }
    const QString orderNumber = QUrlQuery(request.url()).queryItemValue(u"trade_id"_s);
    const SimOrder *order = shippableOrder(*account, orderNumber);
    if (!order)
        return Marketplace::htmlPage(notShippablePage(*account, orderNumber));
    return Marketplace::htmlPage(consignPage(*order));
}

QString ConsignArea::notShippablePage(const SimAccount &account, const QString &orderNumber) const
{
    const SimOrder *order = m_marketplace.data().order(orderNumber);
    if (!order || order->sellerNick != account.nick) {
        return messagePage(u"发货"_s, u"<p class=\"msg-error\">没有找到订单 "_s +
                                          escaped(orderNumber) + u"，请确认订单号。</p>"_s);
    }
    const QString state = SimStatusText(order->status);
    switch (m_settings.notShippable) {
    case NotShippableWording::StateSentence:
        break;
    case NotShippableWording::StateTable:
        return messagePage(
            u"发货"_s,
            u"<table class=\"order-info\"><tr><th>订单编号：</th><td>%1</td></tr>"
            "<tr><th>交易状态：</th><td><span class=\"status\">%2</span></td></tr></table>"
            "<p class=\"msg-error\">该订单当前不能发货。</p>"_s.arg(escaped(orderNumber),
                                                                    escaped(state)));
    case NotShippableWording::NoState:
        return messagePage(u"发货"_s, u"<p class=\"msg-error\">订单 "_s + escaped(orderNumber) +
                                          u" 当前状态不能发货。</p>"_s);
    }
    return messagePage(u"发货"_s, u"<p class=\"msg-error\">订单 "_s + escaped(orderNumber) +
                                      u" 当前状态: "_s + escaped(state) + u"，不能发货。</p>"_s);
}

QString ConsignArea::consignPage(const SimOrder &order) const
{
    QString ownBlocks;
    for (const Courier &courier : ownBlockCouriers()) {
        ownBlocks += u"<div class=\"logis-block\"><span>%1</span> 运单号: "
                     "<input type=\"text\" class=\"own-waybill\" id=\"offlineMailNo%2\" "
                     "data-code=\"%2\">"_s.arg(escaped(courier.name), courier.code);
        if (m_settings.repeatedButtons) {
            ownBlocks += u" <button type=\"button\" class=\"confirm small-btn\" "
                         "onclick=\"shipOwn('%1')\">确认</button>"_s.arg(courier.code);
        } else if (!m_settings.withoutOwnBlockButtons) {
            ownBlocks += u" <button type=\"button\" id=\"%1\" class=\"confirm small-btn\" "
                         "onclick=\"shipOwn('%1')\">确认</button>"_s.arg(courier.code);
        }
        ownBlocks += u"</div>\n"_s;
    }
    QString options = u"<option value=\"\">请选择物流公司</option>"_s;
    for (const Courier &courier : otherCouriers())
        options += u"<option value=\"%1\">%2</option>"_s.arg(courier.code, escaped(courier.name));

    const QString genericConfirm =
        m_settings.withoutGenericConfirm
            ? QString()
            : u"<button class=\"confirm small-btn\" onclick=onsubmitForm()>确定</button>"_s;
    const QString topConfirm = m_settings.repeatedButtons ? genericConfirm : QString();
    const QString otherConfirm =
        u"<button class=\"confirm logis:otherConfirm small-btn\">确认</button>"_s;

    return PageHead(u"发货"_s, pageStyle) + consignScript +
           u"</head><body><div class=\"consign\">\n"_s +
           u"<h3>订单号: %1</h3><p>%2</p>\n"_s.arg(escaped(order.bizOrderId),
                                                   escaped(order.itemTitle)) +
           (order.refundHoldsShipment()
                ? u"<p class=\"refund-notice\">买家已申请退款，请与买家协商后再发货。</p>\n"_s
                : QString()) +
           topConfirm +
           u"<p><a href=\"#\" onclick=\"return openOwn();\">自己联系物流</a></p>\n"
           "<div id=\"logis-own\" style=\"display:none\">\n"_s +
           ownBlocks +
           u"<p><a href=\"#\" onclick=\"return openOthers();\">其他物流公司</a></p>\n"
           "<div id=\"logis-others\" style=\"display:none\">"
           "<select id=\"logis:LeSelector\">"_s +
           options + u"</select> 运单号: <input type=\"text\" id=\"logis:other\"> "_s +
           otherConfirm + (m_settings.repeatedButtons ? otherConfirm : QString()) +
           u"</div>\n</div>\n"
           "<p>无需物流: <button type=\"button\" id=\"logis:noLogis\" onclick=\"post('none', '', "
           "'')\">确认无需物流</button></p>\n"_s +
           genericConfirm +
           u"\n<form name=\"orderForm\" method=\"post\" action=\"%1\">"
           "<input type=\"hidden\" name=\"trade_id\" value=\"%2\">"
           "<input type=\"hidden\" name=\"kind\" value=\"\">"
           "<input type=\"hidden\" name=\"company\" value=\"\">"
           "<input type=\"hidden\" name=\"waybill\" value=\"\"></form>\n"
           "<script>Array.prototype.forEach.call("
           "document.getElementsByClassName('logis:otherConfirm'),"
           " function (b) { b.addEventListener('click', shipOther); });</script>\n"
           "</div></body></html>"_s.arg(QString::fromLatin1(consignPath),
                                        escaped(order.bizOrderId));
}

QString ConsignArea::waybillRefusal(const QString &orderNumber, const QString &waybill) const
{
    if (!m_settings.checkWaybills)
        return {};
    static const QRegularExpression wellFormed(
        QRegularExpression::anchoredPattern(u"[0-9A-Za-z]{8,30}"_s));
    if (!wellFormed.match(waybill).hasMatch())
        return u"运单号不符合规则，请核对后重新填写。"_s;
    for (const SimShipment &shipment : m_shipments) {
        if (shipment.waybill == waybill && shipment.orderNumber != orderNumber)
            return u"运单号 %1 已经被使用。"_s.arg(waybill);
    }
    if (m_settings.unknownWaybills.contains(waybill))
        return u"运单号 %1 不存在。"_s.arg(waybill);
    return {};
}

QHttpServerResponse ConsignArea::submit(const QHttpServerRequest &request)
{
    const SimAccount *account = m_marketplace.sessionAccount(request);
    if (!account)
        return sessionEndedAnswer();
    const QByteArray body = request.body();
    const QString orderNumber = Marketplace::formValue(body, u"trade_id"_s);
    const QString kind = Marketplace::formValue(body, u"kind"_s);
    const QString company = Marketplace::formValue(body, u"company"_s);
    const QString waybill = Marketplace::formValue(body, u"waybill"_s).trimmed();
    const QJsonObject details{{u"order"_s, orderNumber},
                              {u"kind"_s, kind},
                              {u"company"_s, company},
                              {u"waybill"_s, waybill}};

    SimOrder *order = shippableOrder(*account, orderNumber);
    QString refusal;
    const Courier *courier = nullptr;
    if (!order)
        refusal = u"订单 %1 当前状态不能发货。"_s.arg(orderNumber);
    else if (kind == u"own"_s)
        courier = findCourier(ownBlockCouriers(), company);
    else if (kind == u"other"_s)
        courier = findCourier(otherCouriers(), company);
    else if (kind != u"none"_s)
        refusal = u"请选择发货方式。"_s;
    if (refusal.isEmpty() && kind != u"none"_s && !courier)
        refusal = u"请选择物流公司。"_s;
    if (refusal.isEmpty() && kind != u"none"_s && waybill.isEmpty())
        refusal = u"请填写运单号码。"_s;
    if (refusal.isEmpty() && kind != u"none"_s)
        refusal = waybillRefusal(orderNumber, waybill);

    if (!refusal.isEmpty()) {
        m_marketplace.recordSubmission({u"shipment"_s, account->name, u"refused"_s, details});
        return Marketplace::htmlPage(
            messagePage(u"发货"_s, u"<p class=\"msg-error\">"_s + escaped(refusal) + u"</p>"_s));
    }

    order->status = 1;
    order->consignTime = QDateTime::currentDateTime();
    order->logisticsCompany = courier ? courier->name : QString();
    order->logisticsId = waybill;
    m_shipments.append({orderNumber, company, waybill});
    m_marketplace.recordSubmission({u"shipment"_s, account->name, u"success"_s, details});
    if (m_settings.sessionsEndOnPost) {
        m_marketplace.expireAllSessions();
        return sessionEndedAnswer();
    }
    return Marketplace::htmlPage(
        messagePage(u"发货成功"_s, u"<div class=\"msg-success\">恭喜您，操作成功</div><p>订单 "_s +
                                       escaped(orderNumber) + u" 已发货。</p>"_s));
}
