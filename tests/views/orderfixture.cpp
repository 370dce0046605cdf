#include "orderfixture.h"

#include "store/sqltext.h"
#include "store/storequery.h"

const QDate OrderFixture::dealDay(2024, 5, 10);

void InsertOrder(Store &store, int side, const QVariantMap &values, const QDate &day)
{
    QVariantMap row{
        {QStringLiteral("doctype"), 0},
        {QStringLiteral("trade_status"), 2},
        {QStringLiteral("dealtime"), QString(day.toString(u"yyyy-MM-dd") + u" 12:00:00")},
        {QStringLiteral("real_price"), 25},
        {QStringLiteral("post_fee"), 0},
    };
    row.insert(values);

    QStringList literals;
    for (const QVariant &value : std::as_const(row)) {
        if (value.isNull())
            literals.append(QStringLiteral("null"));
        else if (value.typeId() == QMetaType::Int)
            literals.append(QString::number(value.toInt()));
        else
            literals.append(u'\'' + SqlQuote(value.toString()) + u'\'');
    }
    StoreQuery query(store);
    query.AddSqlLine(u"Insert Into " +
                     QString::fromLatin1(side == 0 ? "TB_Order_Source" : "TB_Order_Object") + u"(" +
                     row.keys().join(u',') + u")");
    // Values, not a select: the server gives a quoted number the column's type only there.
    query.AddSqlLine(u"values (" + literals.join(u',') + u")");
    query.ExecuteStatement();
}

OrderFixture::OrderFixture(const QString &backend)
{
    const BuildSettings settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    store = OpenTestStore(backend, folder.path() + u'/', KeyMaterial(settings.keyParts));
    login.currentBuyAccount = QStringLiteral("buyer01");
    login.currentBuyAccountShort = QStringLiteral("buyer01");
    login.currentSellAccount = QStringLiteral("shop01");
    login.currentSellAccountShort = QStringLiteral("shop01");
    for (PaneFilter &filter : filters) {
        filter.statusTicked = {true, true, true, true, true};
        filter.startDate = dealDay.addDays(-7);
        filter.endDate = dealDay;
    }
    lists = std::make_unique<OrderLists>(*store, progress, trace, login,
                                         QStringLiteral("http://127.0.0.1:9/trade"));
    lists->setFilterSource([this](int side) { return filters[side]; });
    lists->setLinkOpener([this](const QUrl &url) { openedLinks.append(url); });
    MessageBox::setAnswerer([this](const MessageRequest &request) {
        messages.append(request);
        return request.buttons.testFlag(MessageBox::Yes) ? nextAnswer : MessageBox::Ok;
    });
}

OrderFixture::~OrderFixture()
{
    MessageBox::setAnswerer({});
    lists.reset();
    store.reset();
}

void OrderFixture::insertOrder(int side, const QVariantMap &values)
{
    QVariantMap row;
    if (side == 0)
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

void OrderFixture::insertManyOrders(int side, int count, const QString &prefix)
{
    const bool bought = side == 0;
    StoreQuery query(*store);
    query.AddSqlLine(u"with recursive n(i) as (select 1 union all select i+1 from n where i<" +
                     QString::number(count) + u")");
    query.AddSqlLine(u"Insert Into " +
                     QString::fromLatin1(bought ? "TB_Order_Source" : "TB_Order_Object") +
                     u"(doctype,trade_status,bizOrderId,dealtime,real_price,post_fee," +
                     QString::fromLatin1(bought ? "nick" : "seller_nick") + u")");
    query.AddSqlLine(
        u"select 0,2,'" + SqlQuote(prefix) + u"'||i," +
        secondsAfter(dealDay.toString(u"yyyy-MM-dd") + u" 00:00:00") + u",25,0,'" +
        SqlQuote(bought ? login.currentBuyAccountShort : login.currentSellAccountShort) +
        u"' from n");
    query.ExecuteStatement();
}

int OrderFixture::storedCount(int side)
{
    StoreQuery query(*store);
    query.AddSqlLine(QStringLiteral("select count(*) from ") +
                     QString::fromLatin1(side == 0 ? "TB_Order_Source" : "TB_Order_Object"));
    query.OpenQuery();
    return static_cast<int>(query.FieldAt(0).integer());
}

QStringList OrderFixture::rowTexts(int side, const QList<int> &columns) const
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
