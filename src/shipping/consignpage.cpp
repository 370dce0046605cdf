#include "shipping/consignpage.h"

#include "download/detailparser.h"
#include "orders/tradestatus.h"
#include "textutil/courierrules.h"
#include "textutil/textutil.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Upper-cases the ASCII letters only; every other character stays as it is.
QString asciiUpper(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return result;
}
} // namespace

QUrl ConsignPageAddress(const QString &logisticsOrigin, const QString &orderNumber)
{
    QUrl address(logisticsOrigin);
    address.setPath(ConsignPage::path());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("trade_id"),
                       QString::fromLatin1(QUrl::toPercentEncoding(orderNumber)));
    address.setQuery(query);
    return address;
}

QString ShipmentKindToken(ShipmentKind kind)
{
    switch (kind) {
    case ShipmentKind::VirtualGoods:
        return QStringLiteral("virtual");
    case ShipmentKind::OwnBlock:
        return QStringLiteral("own");
    case ShipmentKind::OtherCompany:
        return QStringLiteral("other");
    case ShipmentKind::NotInTable:
        break;
    }
    return {};
}

QString ShipmentKindText(const QString &token)
{
    if (token == u"virtual")
        return QStringLiteral("无需物流");
    if (token == u"own")
        return QStringLiteral("自己联系物流");
    if (token == u"other")
        return QStringLiteral("其他物流公司");
    return {};
}

bool IsVirtualGoods(const QString &shippingMethod)
{
    return shippingMethod == ConsignPage::virtualGoodsMethod();
}

QString PostedWaybill(const QString &shippingMethod, const QString &waybill)
{
    return IsVirtualGoods(shippingMethod) ? waybill : NormalizeWaybill(waybill);
}

ShipmentPlan PlanShipment(const QString &shippingMethod, const CompanyKeys &company)
{
    ShipmentPlan plan;
    if (IsVirtualGoods(shippingMethod)) {
        plan.kind = ShipmentKind::VirtualGoods;
        plan.confirmKey = ConsignPage::noLogisticsConfirm();
        return plan;
    }
    plan.confirmKey = company.buttonId;
    if (company.buttonId == ConsignPage::otherButtonId()) {
        plan.kind = ShipmentKind::OtherCompany;
        plan.waybillInputId = ConsignPage::otherCompaniesWaybillInput();
        plan.companyOptionValue = company.companyId;
    } else if (!company.buttonId.isEmpty()) {
        plan.kind = ShipmentKind::OwnBlock;
        plan.waybillInputId = ConsignPage::waybillInputPrefix() + company.buttonId;
    }
    return plan;
}

bool LinkTextMatches(const QString &linkText, const QString &wanted)
{
    return asciiUpper(TrimText(linkText)) == asciiUpper(TrimText(wanted));
}

bool IsOtherCompaniesConfirmButton(const QString &outerHtml)
{
    return outerHtml == ConsignPage::otherCompaniesConfirmMarkup();
}

bool IsGenericConfirmButton(const QString &outerHtml)
{
    return asciiUpper(outerHtml) == asciiUpper(ConsignPage::genericConfirmMarkup());
}

ConfirmClicks PlanConfirmClicks(const QString &confirmKey, bool keyElementExists,
                                const QStringList &buttonMarkup)
{
    ConfirmClicks clicks;
    if (confirmKey.isEmpty()) {
        clicks.failed = true;
        return clicks;
    }
    // Only the first matching button is clicked: a page may carry the same confirm button more
    // than once (above and below the form), and every click would post the form again.
    const auto firstMatch = [&buttonMarkup](bool (*matches)(const QString &)) {
        const auto found = std::find_if(buttonMarkup.cbegin(), buttonMarkup.cend(), matches);
        return found == buttonMarkup.cend() ? -1 : int(found - buttonMarkup.cbegin());
    };
    if (confirmKey == ConsignPage::otherButtonId()) {
        clicks.button = firstMatch(IsOtherCompaniesConfirmButton);
        return clicks;
    }
    if (keyElementExists) {
        clicks.clickKeyElement = true;
        return clicks;
    }
    clicks.button = firstMatch(IsGenericConfirmButton);
    if (clicks.button < 0) {
        clicks.failed = true;
        clicks.traceLines << SendErrorLine(SendError::NoConfirmButton)
                          << (buttonMarkup.isEmpty() ? QString() : buttonMarkup.last());
    }
    return clicks;
}

bool IsShipmentConfirmedPage(const QString &pageText)
{
    return pageText.contains(ConsignPage::successText());
}

bool ShowsRefundRequested(const QString &pageText)
{
    return pageText.contains(ConsignPage::refundRequestedText());
}

QString WaybillRefusal(const QString &pageText)
{
    static constexpr qsizetype longest = 200;
    const QStringList refusals = ConsignPage::waybillRefusals();
    for (const QString &line : VisibleTextLines(pageText)) {
        if (line.contains(ConsignPage::waybillWord()) &&
            std::any_of(refusals.cbegin(), refusals.cend(),
                        [&line](const QString &refusal) { return line.contains(refusal); }))
            return line.left(longest);
    }
    return {};
}

QStringList VisibleTextLines(const QString &pageText)
{
    static const QRegularExpression hidden(
        QStringLiteral("<(SCRIPT|STYLE|NOSCRIPT)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = pageText;
    text.replace(hidden, QStringLiteral("\n")).replace(tag, QStringLiteral("\n"));
    QStringList lines;
    for (const QString &line : DecodeHtmlEntities(text).split(u'\n')) {
        if (QString trimmed = line.trimmed(); !trimmed.isEmpty())
            lines.append(std::move(trimmed));
    }
    return lines;
}

bool ShowsOrderNumber(const QStringList &visibleLines, const QString &orderNumber)
{
    if (orderNumber.isEmpty())
        return false;
    const QRegularExpression alone(u"(?<![0-9])"_s + QRegularExpression::escape(orderNumber) +
                                   u"(?![0-9])"_s);
    return std::any_of(visibleLines.cbegin(), visibleLines.cend(),
                       [&alone](const QString &line) { return alone.match(line).hasMatch(); });
}

QString NotAwaitingStateText(const QStringList &visibleLines)
{
    // A line carries its label and its state ("交易状态：卖家已发货，等待买家确认收货"): each piece
    // between punctuation is read as a state text of its own.
    static const QRegularExpression separators(u"[\\s:：,，。;；!！()（）\\[\\]【】|]+"_s);
    for (const QString &line : visibleLines) {
        for (const QString &piece : line.split(separators, Qt::SkipEmptyParts)) {
            if (ConsignPage::notAwaitingStates().contains(piece))
                return piece;
            switch (StatusToCode(piece)) {
            case SellerShipped:
            case TradeClosed:
            case TradeSucceeded:
            case WaitingBuyerPayment:
                return piece;
            default:
                break;
            }
        }
    }
    return {};
}

ConsignPageReading ReadConsignPage(const ConsignPageMarkers &page, const QString &orderNumber)
{
    if (IsLoginPage(page.pageText))
        return {ConsignPageKind::LoginPage, {}};
    const QStringList lines = VisibleTextLines(page.pageText);
    if (!ShowsOrderNumber(lines, orderNumber))
        return {};
    if (page.hasOrderForm && (page.hasOwnLogisticsLink || page.hasNoLogisticsButton))
        return {ConsignPageKind::ShipForm, {}};
    if (QString state = NotAwaitingStateText(lines); !state.isEmpty())
        return {ConsignPageKind::NotAwaiting, std::move(state)};
    return {};
}

QString SendErrorLine(SendError error)
{
    return QStringLiteral("ERR:SEND:[%1]").arg(static_cast<int>(error));
}

QString RequestTraceLine(const QUrl &address)
{
    return QStringLiteral("Request URL:") + address.toString();
}

QString FinishedRequestTraceLine(const QUrl &address)
{
    // Spelled as the trace has always spelled it.
    return QStringLiteral("Finisehd Request URL:") + address.toString();
}

QString ResultPageTraceLine(const QString &pageText)
{
    return QStringLiteral("检查提交后是否正确发货:") + pageText;
}
