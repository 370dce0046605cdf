#include "consignpage.h"

#include "textutil.h"

#include <QUrlQuery>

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

bool IsVirtualGoods(const QString &shippingMethod)
{
    return shippingMethod == ConsignPage::virtualGoodsMethod();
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
    if (confirmKey == ConsignPage::otherButtonId()) {
        for (qsizetype i = 0; i < buttonMarkup.size(); ++i) {
            if (IsOtherCompaniesConfirmButton(buttonMarkup.at(i)))
                clicks.buttons.append(int(i));
        }
        return clicks;
    }
    if (keyElementExists) {
        clicks.clickKeyElement = true;
        return clicks;
    }
    for (qsizetype i = 0; i < buttonMarkup.size(); ++i) {
        if (IsGenericConfirmButton(buttonMarkup.at(i)))
            clicks.buttons.append(int(i));
    }
    if (clicks.buttons.isEmpty()) {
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
