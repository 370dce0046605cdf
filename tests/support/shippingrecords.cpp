#include "support/shippingrecords.h"

#include "marketplace.h"
#include "store/storequery.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

SimOrder PaidSimOrder(const QString &number, const QString &sellerNick, const QString &address,
                      int hoursAgo)
{
    SimOrder order;
    order.bizOrderId = number;
    order.buyerNick = u"顾客"_s + number;
    order.sellerNick = sellerNick;
    order.status = 2;
    order.dealTime = QDateTime::currentDateTime().addSecs(-3600 * hoursAgo);
    order.itemTitle = u"测试宝贝"_s;
    order.realPrice = u"30.00"_s;
    order.postFee = u"10.00"_s;
    order.logisticsType = u"快递"_s;
    order.logisticsCompany = u"—"_s;
    order.logisticsId = u"—"_s;
    order.address = u"张三，13800138001，"_s + address + u"，310000"_s;
    return order;
}

SimOrder BoughtSimOrder(const QString &number, const QString &buyerNick, const QString &address,
                        const QString &company, const QString &waybill, int hoursAgo)
{
    SimOrder order = PaidSimOrder(number, u"供货商A"_s, address, hoursAgo);
    order.buyerNick = buyerNick;
    order.status = 1;
    order.consignTime = order.dealTime.addSecs(1800);
    order.logisticsCompany = company;
    order.logisticsId = waybill;
    return order;
}

QStringList BoxLines(const QByteArray &scriptOutput)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(scriptOutput).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"box\t"_s))
            lines << line;
    }
    return lines;
}

QStringList JournalStates(Store &store)
{
    StoreQuery query(store);
    query.AddSqlLine(u"select * from TB_Ship_Journal order by uniqid"_s);
    query.OpenQuery();
    QStringList states;
    for (; !query.AtEnd(); query.NextRow())
        states << query.FieldText(u"bizOrderId"_s) + u'|' + query.FieldText(u"state"_s);
    return states;
}

int ConsignPosts(const Marketplace &marketplace, const QString &order)
{
    int posts = 0;
    for (const SimSubmission &submission : marketplace.submissions()) {
        if (submission.kind == u"shipment"_s &&
            submission.details.value(u"order"_s).toString() == order)
            ++posts;
    }
    return posts;
}
