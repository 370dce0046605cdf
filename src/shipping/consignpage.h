#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the consign driver knows of the marketplace's consign page, and the decisions it takes on
// the page's texts. Nothing here touches a browser: the driver reads the texts and acts on the
// answers.
namespace ConsignPage {

inline QString path()
{
    return QStringLiteral("/user/consign.htm");
}
inline QString ownLogisticsLink()
{
    return QStringLiteral("自己联系物流");
}
inline QString otherCompaniesLink()
{
    return QStringLiteral("其他物流公司");
}
inline QString waybillInputPrefix()
{
    return QStringLiteral("offlineMailNo");
}
inline QString otherCompaniesSelect()
{
    return QStringLiteral("logis:LeSelector");
}
inline QString otherCompaniesWaybillInput()
{
    return QStringLiteral("logis:other");
}
inline QString noLogisticsConfirm()
{
    return QStringLiteral("logis:noLogis");
}
inline QString otherButtonId()
{
    return QStringLiteral("OTHER");
}
// Confirm button of the other-companies block, compared exactly.
inline QString otherCompaniesConfirmMarkup()
{
    return QStringLiteral(R"(<BUTTON class="confirm logis:otherConfirm small-btn">确认</BUTTON>)");
}
// The page's generic confirm button, compared with ASCII letter case ignored.
inline QString genericConfirmMarkup()
{
    return QStringLiteral(
        "<BUTTON class=\"confirm small-btn\" onclick=onsubmitForm()>确定</BUTTON>");
}
inline QString orderFormName()
{
    return QStringLiteral("orderForm");
}
// What the page of an order whose buyer asked for a refund says in its body; its forms stay.
inline QString refundRequestedText()
{
    return QStringLiteral("买家已申请退款");
}
// States of an order that no longer waits for its shipment, beside the trade states' own texts
// (StatusToCode), as the marketplace words them on its order pages.
inline QStringList notAwaitingStates()
{
    return {QStringLiteral("等待买家确认收货"), QStringLiteral("买家已确认收货"),
            QStringLiteral("交易已关闭"), QStringLiteral("订单已关闭")};
}
inline QString successText()
{
    return QStringLiteral("恭喜您，操作成功");
}
// What the page after a post says, on a line about the waybill ("运单"), when the marketplace
// refuses the waybill.
inline QString waybillWord()
{
    return QStringLiteral("运单");
}
inline QStringList waybillRefusals()
{
    return {QStringLiteral("运单号不符合规则"), QStringLiteral("已经被使用"),
            QStringLiteral("不存在")};
}
inline QString virtualGoodsMethod()
{
    return QStringLiteral("虚拟物品");
}
// Installed in every document of the send browser: a confirmation prompt submits the order form.
// The script ends in null because the engine never answers for a script whose value is a function.
inline QString confirmOverrideScript()
{
    return QStringLiteral("window.confirm=function(){document.orderForm.submit();};null");
}

} // namespace ConsignPage

// The consign page of one order: plain HTTP on the logistics origin, the order number as trade_id.
[[nodiscard]] QUrl ConsignPageAddress(const QString &logisticsOrigin, const QString &orderNumber);

// The keys of one logistics company as TB_Logistics gives them, trimmed; both empty when the
// company has no row.
struct CompanyKeys
{
    QString buttonId;
    QString companyId;
};

enum class ShipmentKind { VirtualGoods, OwnBlock, OtherCompany, NotInTable };

// How one order travels, and which page elements ship it.
struct ShipmentPlan
{
    ShipmentKind kind = ShipmentKind::NotInTable;
    QString confirmKey;     // element id of the confirm button; "OTHER" for the list of companies
    QString waybillInputId; // empty for virtual goods and for a company not in the table
    QString companyOptionValue; // option of the other-companies list, only for OtherCompany
};

// The kind as the shipment journal keeps it ("virtual", "own", "other"; empty when not in the
// table), and as the seller reads it.
[[nodiscard]] QString ShipmentKindToken(ShipmentKind kind);
[[nodiscard]] QString ShipmentKindText(const QString &token);

[[nodiscard]] bool IsVirtualGoods(const QString &shippingMethod);

// The waybill as it is posted and recorded: in its normal form (NormalizeWaybill), but for virtual
// goods, whose text (a card code, say) is no waybill and is kept as the seller wrote it.
[[nodiscard]] QString PostedWaybill(const QString &shippingMethod, const QString &waybill);

// Virtual goods need no company; every other order needs the company's keys from TB_Logistics.
[[nodiscard]] ShipmentPlan PlanShipment(const QString &shippingMethod, const CompanyKeys &company);

// Link texts match after trimming, with ASCII letter case ignored.
[[nodiscard]] bool LinkTextMatches(const QString &linkText, const QString &wanted);

[[nodiscard]] bool IsOtherCompaniesConfirmButton(const QString &outerHtml);
[[nodiscard]] bool IsGenericConfirmButton(const QString &outerHtml);

// Which buttons to click to confirm a planned shipment, decided on the serialised markup of every
// BUTTON element of the page, in document order.
struct ConfirmClicks
{
    bool clickKeyElement = false;
    int button = -1; // index into the markup list of the one button to click, -1 for none
    bool failed = false;
    QStringList traceLines; // "ERR:SEND:[3]" and the last button's markup when nothing confirms
};

[[nodiscard]] ConfirmClicks PlanConfirmClicks(const QString &confirmKey, bool keyElementExists,
                                              const QStringList &buttonMarkup);

[[nodiscard]] bool IsShipmentConfirmedPage(const QString &pageText);
// The buyer asked for a refund: the order must not ship, whatever the list said.
[[nodiscard]] bool ShowsRefundRequested(const QString &pageText);
// The page's sentence refusing the waybill: the first line of the page's text (its markup's tags
// ending lines) that speaks of the waybill and holds one of the refusals, trimmed and at most 200
// characters long; empty when the page refuses nothing (a "页面不存在" is no refusal).
[[nodiscard]] QString WaybillRefusal(const QString &pageText);

// What a loaded page at an order's consign address holds, read by the driver.
struct ConsignPageMarkers
{
    QString pageText; // the body's markup (HtmlDocument::PageText)
    bool hasOwnLogisticsLink = false;
    bool hasNoLogisticsButton = false;
    bool hasOrderForm = false;
};

// What a page at an order's consign address shows. Each kind is recognised by what the page
// shows, never by what it lacks: a page that is none of them is no answer about the order.
enum class ConsignPageKind {
    ShipForm,    // the order's number and the consign form: the order waits for its shipment
    LoginPage,   // the login form or the session message: the session has ended
    NotAwaiting, // the order's number and its own state words (卖家已发货, 交易成功, ...)
    Unrecognised // anything else: an error page, another order's page, a page cut short
};

struct ConsignPageReading
{
    ConsignPageKind kind = ConsignPageKind::Unrecognised;
    QString stateText; // for NotAwaiting: the page's words for the order's state
};

[[nodiscard]] ConsignPageReading ReadConsignPage(const ConsignPageMarkers &page,
                                                 const QString &orderNumber);

// The page's text as the seller reads it, one line per block of markup: the tags end lines, the
// scripts and styles are left out and the entities decoded.
[[nodiscard]] QStringList VisibleTextLines(const QString &pageText);
// The order number stands on the page as a number of its own, not inside a longer one.
[[nodiscard]] bool ShowsOrderNumber(const QStringList &visibleLines, const QString &orderNumber);
// The first of the page's words that name a state in which an order no longer waits for its
// shipment (shipped, completed, closed, not paid); empty when there is none.
[[nodiscard]] QString NotAwaitingStateText(const QStringList &visibleLines);

// The driver's failure lines of the debug memo, "ERR:SEND:[1]" to "ERR:SEND:[4]".
enum class SendError {
    NoConsignDocument = 1,
    NoWaybillInput = 2,
    NoConfirmButton = 3,
    NoResultDocument = 4
};
[[nodiscard]] QString SendErrorLine(SendError error);

[[nodiscard]] QString RequestTraceLine(const QUrl &address);
[[nodiscard]] QString FinishedRequestTraceLine(const QUrl &address);
[[nodiscard]] QString ResultPageTraceLine(const QString &pageText);
