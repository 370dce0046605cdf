#include "consigndriver.h"

#include "consignpage.h"
#include "debugtrace.h"
#include "logisticstable.h"
#include "shipmentrecord.h"
#include "textutil.h"
#include "webbrowser.h"

ConsignDriver::ConsignDriver(WebBrowser &sendBrowser, Store &store, DebugTrace &trace,
                             QString logisticsOrigin, QObject *parent)
    : QObject(parent)
    , m_browser(sendBrowser)
    , m_query(store)
    , m_trace(trace)
    , m_logisticsOrigin(std::move(logisticsOrigin))
{
    connect(&m_browser, &WebBrowser::OnDocumentComplete, this,
            &ConsignDriver::_WebBrowserSendDocumentComplete);
}

void ConsignDriver::_WebBrowserSendDocumentComplete()
{
    const HtmlDocument document = m_browser.Document();
    if (document)
        document.execScript(ConsignPage::confirmOverrideScript());
}

bool ConsignDriver::oClickLinks(const HtmlDocument &document, const QString &text)
{
    for (const HtmlLink &link : document.DocumentLinks()) {
        if (LinkTextMatches(link.innerText, text)) {
            link.click();
            DelayWithMessages(linkPauseMs);
            return true;
        }
    }
    return false;
}

bool ConsignDriver::PostWebSend(const QString &orderNumber, const QString &company,
                                const QString &waybill, const QString &shippingMethod)
{
    const QUrl address = ConsignPageAddress(m_logisticsOrigin, orderNumber);
    m_trace.addLineIfVisible(RequestTraceLine(address));
    m_browser.Navigate(address.toString());
    m_browser.WaitForDocument();
    m_trace.addLineIfVisible(FinishedRequestTraceLine(address));
    if (m_browser.ReadyState() != WebBrowser::Complete)
        return false; // the wait was ended by the cancel button

    HtmlDocument document = m_browser.Document();
    if (!document) {
        m_trace.addLine(SendErrorLine(SendError::NoConsignDocument));
        return false;
    }

    ShipmentPlan plan;
    if (IsVirtualGoods(shippingMethod)) {
        plan = PlanShipment(shippingMethod, {});
    } else {
        // An order that is not waiting for shipment has no such link.
        if (!oClickLinks(document, ConsignPage::ownLogisticsLink()))
            return false;
        oClickLinks(document, ConsignPage::otherCompaniesLink());
        plan = PlanShipment(shippingMethod, LookupCompany(m_query, company));
        if (plan.kind == ShipmentKind::OtherCompany)
            document.SelectOptionByValue(ConsignPage::otherCompaniesSelect(),
                                         plan.companyOptionValue);
        m_trace.addLine(plan.waybillInputId);
        const HtmlElement waybillInput = plan.waybillInputId.isEmpty()
                                             ? HtmlElement()
                                             : document.getElementById(plan.waybillInputId);
        if (!waybillInput) {
            m_trace.addLine(SendErrorLine(SendError::NoWaybillInput));
            return false;
        }
        waybillInput.setValue(waybill);
    }

    const bool otherCompanies = plan.confirmKey == ConsignPage::otherButtonId();
    const HtmlElement keyElement =
        otherCompanies ? HtmlElement() : document.getElementById(plan.confirmKey);
    QList<TaggedElement> buttons;
    QStringList buttonMarkup;
    if (!keyElement) {
        buttons = document.getElementsByTagName(QStringLiteral("Button"));
        for (const TaggedElement &button : std::as_const(buttons))
            buttonMarkup << button.outerHTML;
    }
    const ConfirmClicks clicks =
        PlanConfirmClicks(plan.confirmKey, !keyElement.isNull(), buttonMarkup);
    if (clicks.clickKeyElement)
        keyElement.click();
    for (const int index : clicks.buttons)
        buttons.at(index).element.click();
    for (const QString &line : clicks.traceLines)
        m_trace.addLine(line);
    if (clicks.failed)
        return false;

    m_browser.WaitForDocument();
    document = m_browser.Document();
    if (!document) {
        m_trace.addLine(SendErrorLine(SendError::NoResultDocument));
        return false;
    }
    DelayWithMessages(resultPauseMs);
    const QString page = document.PageText();
    if (m_trace.isVisible() && m_trace.isDetailTicked())
        m_trace.addLine(ResultPageTraceLine(page));
    if (!IsShipmentConfirmedPage(page))
        return false;
    SaveSendStatus(m_query, m_trace, orderNumber, shippingMethod, company, waybill);
    return true;
}
