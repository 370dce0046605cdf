// Measures the batch shipping run: N orders (20 unless --orders says otherwise) shipped from the
// ticked rows of a sold list through the real browser engine against the in-process marketplace
// simulator, with the window's 100 ms timer between steps. Reported as the time per order beyond
// the fixed pauses (two 1000 ms pauses after the links and 2000 ms before the result is read; the
// virtual goods orders skip the links) and the timer ticks; goal: under 300 ms. As a baseline of
// the same run, the time of one plain load of a consign page.
// Exits with 1 when the goal is missed or an order was not shipped.

#include "base/debugtrace.h"
#include "base/progresspanel.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"
#include "consignarea.h"
#include "marketsimulator.h"
#include "shipping/batchshipping.h"
#include "shipping/consigndriver.h"
#include "store/buildsettings.h"
#include "store/store.h"
#include "support/recordedprompts.h"
#include "views/orderlistmodel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

constexpr double perOrderGoalMs = 300.0;
constexpr int tickMs = 100;

struct BenchOrder
{
    QString method;
    QString company;
};

// Own-block couriers, other couriers and virtual goods, as a seller's day brings them.
BenchOrder orderKind(int i)
{
    switch (i % 5) {
    case 0:
    case 1:
        return {u"快递"_s, u"顺丰速运"_s};
    case 2:
        return {u"快递"_s, u"圆通速递"_s};
    case 3:
        return {u"快递"_s, u"百世汇通"_s};
    default:
        return {u"虚拟物品"_s, QString()};
    }
}

QString orderNumber(int i)
{
    return QString::number(810000000 + i);
}

MarketData soldOrders(int count)
{
    MarketData data;
    data.accounts = {{u"seller01"_s, u"secret-3"_s, u"seller01"_s, SimAccount::Kind::Sell, false}};
    for (int i = 0; i <= count; ++i) { // one more for the baseline's page
        SimOrder order;
        order.bizOrderId = orderNumber(i);
        order.buyerNick = u"顾客%1"_s.arg(i);
        order.sellerNick = u"seller01"_s;
        order.status = 2;
        order.dealTime = QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(qint64(i) * 600);
        order.itemTitle = u"测试宝贝"_s;
        order.realPrice = u"30.00"_s;
        order.postFee = u"10.00"_s;
        order.address = u"张三，13800138001，浙江省 杭州市，310000"_s;
        data.orders.append(order);
    }
    return data;
}

std::vector<OrderRow> tickedRows(int count)
{
    std::vector<OrderRow> rows;
    for (int i = 0; i < count; ++i) {
        const BenchOrder kind = orderKind(i);
        OrderRow row;
        row.caption = u"0"_s;
        row.subItems[OrderRow::Status] = u"买家已付款"_s;
        row.subItems[OrderRow::OrderId] = orderNumber(i);
        row.subItems[OrderRow::ShippingMethod] = kind.method;
        row.subItems[OrderRow::Company] = kind.company;
        row.subItems[OrderRow::Waybill] = u"WB%1"_s.arg(i, 8, 10, QChar(u'0'));
        row.checked = true;
        rows.push_back(row);
    }
    return rows;
}

int fixedPauseMs(int count)
{
    int total = tickMs; // the first tick
    for (int i = 0; i < count; ++i) {
        const bool virtualGoods = orderKind(i).method == u"虚拟物品"_s;
        // The result pause is taken only when the success page has not shown yet: the
        // simulator's has, so the run does not wait for it.
        total += virtualGoods ? 0 : 2 * ConsignDriver::linkPauseMs;
        total += tickMs;
    }
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    // Headless as the tests run: the engine without its sandbox and without a GPU.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-dev-shm-usage");
    QGuiApplication application(argc, argv);
    int orderCount = 20;
    const QStringList arguments = QGuiApplication::arguments();
    const qsizetype countAt = arguments.indexOf(u"--orders"_s);
    if (countAt > 0 && countAt + 1 < arguments.size())
        orderCount = std::max(1, arguments.at(countAt + 1).toInt());

    MarketSimulator simulator;
    if (simulator.listen() == 0)
        qFatal("the simulator cannot listen");
    simulator.marketplace().setInitialData(soldOrders(orderCount));

    QTemporaryDir folder;
    const KeyMaterial keys(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
    const std::unique_ptr<Store> store = Store::open(folder.path() + u'/', keys);
    ProgressPanel panel;
    DebugTrace trace;
    RecordedPrompts prompts([](const MessageRequest &request) {
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });

    BrowserProfile profile(BrowserOptions{.loopbackOnly = true});
    WebBrowser browser(profile, panel, trace, u"_WebBrowserSend"_s);
    browser.Navigate2(simulator.origin() + u"/member/login.jhtml"_s,
                      "TPL_username=seller01&TPL_password=secret-3");
    browser.WaitForDocument();
    ConsignDriver driver(browser, *store, trace, prompts, simulator.origin());

    // Baseline: one plain load of a consign page, the median of five.
    std::vector<qint64> loads;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        browser.Navigate(simulator.origin() + u"/user/consign.htm?trade_id="_s +
                         orderNumber(orderCount));
        browser.WaitForDocument();
        loads.push_back(timer.elapsed());
    }
    std::sort(loads.begin(), loads.end());
    const double pageLoadMs = double(loads[loads.size() / 2]);

    OrderListModel soldList(Side::Sold);
    soldList.appendRows(tickedRows(orderCount));
    BatchShippingRun::Services services;
    services.ship = [&driver](const ShipmentRow &row) { return driver.ship(row); };
    BatchShippingRun run(soldList, panel, trace, prompts, std::move(services));
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(tickMs);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (run.step(false))
            timer.start();
        else
            loop.quit();
    });

    QElapsedTimer elapsed;
    elapsed.start();
    if (run.start() != BatchShippingRun::StartResult::Started)
        qFatal("the run did not start");
    timer.start();
    loop.exec();
    const double totalMs = double(elapsed.elapsed());

    const qsizetype shipped = simulator.marketplace().consign().shipments().size();
    const double perOrderMs = (totalMs - fixedPauseMs(orderCount)) / orderCount;
    const bool met = shipped == orderCount && perOrderMs < perOrderGoalMs;
    out << "Batch shipping, " << orderCount << " orders through the browser engine\n";
    out << QString::asprintf("  shipped %lld of %d in %.0f ms, of which %d ms fixed pauses and "
                             "ticks\n",
                             static_cast<long long>(shipped), orderCount, totalMs,
                             fixedPauseMs(orderCount));
    out << QString::asprintf("  per order beyond the pauses %.1f ms (goal < %.0f ms); "
                             "a plain consign page load %.1f ms, ratio %.2f\n",
                             perOrderMs, perOrderGoalMs, pageLoadMs, perOrderMs / pageLoadMs);
    out.flush();
    return met ? 0 : 1;
}
