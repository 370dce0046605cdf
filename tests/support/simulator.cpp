#include "support/simulator.h"

#include "browser/webbrowser.h"

using namespace Qt::StringLiterals;

std::unique_ptr<MarketSimulator> StartSimulator()
{
    auto simulator = std::make_unique<MarketSimulator>();
    if (simulator->listen() == 0)
        return nullptr;
    return simulator;
}

bool LogInAt(MarketSimulator &simulator, WebBrowser &browser, const QString &account)
{
    const SimAccount *known = simulator.marketplace().data().account(account);
    if (!known)
        return false;
    browser.Navigate2(simulator.origin() + u"/member/login.jhtml"_s,
                      u"TPL_username=%1&TPL_password=%2"_s.arg(account, known->password).toUtf8());
    browser.WaitForDocument();
    return browser.LocationURL().endsWith(u"/my_taobao.htm"_s);
}

SimOrder ShippedSimOrder(const QString &number, const QString &buyer, const QString &seller)
{
    SimOrder order;
    order.bizOrderId = number;
    order.buyerNick = buyer;
    order.sellerNick = seller;
    order.status = 1;
    order.dealTime = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    order.itemTitle = u"测试宝贝"_s;
    order.realPrice = u"25.00"_s;
    order.postFee = u"5.00"_s;
    order.logisticsType = u"快递"_s;
    order.logisticsCompany = u"圆通速递"_s;
    order.logisticsId = u"YT"_s + number;
    order.address = u"张三，13800138001，0571-88880001，浙江省 杭州市 文三路 1号，310000"_s;
    return order;
}

int RequestsFor(MarketSimulator &simulator, const char *path)
{
    int count = 0;
    for (const SimRequest &request : simulator.marketplace().requests())
        count += request.path == QLatin1StringView(path) ? 1 : 0;
    return count;
}
