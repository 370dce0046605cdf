#include "orderfixture.h"

#include "store/storequery.h"

const QDate OrderFixture::dealDay(2024, 5, 10);

OrderFixture::OrderFixture(const QString &backend)
{
    store = OpenTestStore(backend, folder.path() + u'/', ShippedKeys());
    login.currentBuyAccount = QStringLiteral("buyer01");
    login.currentBuyAccountShort = QStringLiteral("buyer01");
    login.currentSellAccount = QStringLiteral("shop01");
    login.currentSellAccountShort = QStringLiteral("shop01");
    for (Side side : {Side::Bought, Side::Sold}) {
        PaneFilter &filter = filters[side];
        filter.statusTicked = {true, true, true, true, true};
        filter.startDate = dealDay.addDays(-7);
        filter.endDate = dealDay;
    }
    lists = std::make_unique<OrderLists>(*store, progress, trace, prompts, login,
                                         QStringLiteral("http://127.0.0.1:9/trade"));
    lists->setFilterSource([this](Side side) { return filters[side]; });
    lists->setLinkOpener([this](const QUrl &url) { openedLinks.append(url); });
    prompts.setAnswerer([this](const MessageRequest &request) {
        messages.append(request);
        return request.buttons.testFlag(MessageBox::Yes) ? nextAnswer : MessageBox::Ok;
    });
}

OrderFixture::~OrderFixture()
{
    lists.reset();
    store.reset();
}

void OrderFixture::insertOrder(Side side, const QVariantMap &values)
{
    QVariantMap row;
    if (side == Side::Bought)
        row.insert(QStringLiteral("nick"), login.currentBuyAccountShort);
    else
        row.insert(QStringLiteral("seller_nick"), login.currentSellAccountShort);
    row.insert(values);
    InsertOrder(*store, side, row, dealDay);
}

QString OrderFixture::secondsAfter(const QString &dateTime) const
{
    if (store->backend() == StoreBackend::Postgresql)
        return u"to_char(timestamp '" + dateTime +
               u"' + i * interval '1 second', 'YYYY-MM-DD HH24:MI:SS')";
    return u"strftime('%Y-%m-%d %H:%M:%S','" + dateTime + u"', '+'||i||' seconds')";
}

void OrderFixture::insertManyOrders(Side side, int count, const QString &prefix)
{
    const bool bought = side == Side::Bought;
    StoreQuery query(*store);
    query.AddSqlLine(u"with recursive n(i) as (select 1 union all select i+1 from n where i<" +
                     QString::number(count) + u")");
    query.AddSqlLine(u"Insert Into " +
                     QString::fromLatin1(bought ? "TB_Order_Source" : "TB_Order_Object") +
                     u"(doctype,trade_status,bizOrderId,dealtime,real_price,post_fee," +
                     QString::fromLatin1(bought ? "nick" : "seller_nick") + u")");
    query.AddSqlLine(u"select 0,2,cast(? as text)||i," +
                     secondsAfter(dealDay.toString(u"yyyy-MM-dd") + u" 00:00:00") +
                     u",25,0,cast(? as text) from n");
    query.BindTexts(
        {prefix, bought ? login.currentBuyAccountShort : login.currentSellAccountShort});
    query.ExecuteStatement();
}

int OrderFixture::storedCount(Side side)
{
    StoreQuery query(*store);
    query.AddSqlLine(
        QStringLiteral("select count(*) from ") +
        QString::fromLatin1(side == Side::Bought ? "TB_Order_Source" : "TB_Order_Object"));
    query.OpenQuery();
    return static_cast<int>(query.FieldAt(0).integer());
}

QStringList OrderFixture::rowTexts(Side side, const QList<int> &columns) const
{
    const OrderListModel &model = *lists->model(side);
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column : columns)
            cells.append(model.cellText(row, column));
        texts.append(cells.join(u'|'));
    }
    return texts;
}
