#include "support/teststore.h"

#include "store/buildsettings.h"
#include "store/sqltext.h"
#include "store/storequery.h"

KeyMaterial ShippedKeys()
{
    return KeyMaterial(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
}

std::unique_ptr<Store> OpenFreshStore(const QTemporaryDir &folder)
{
    return Store::open(folder.path() + u'/', ShippedKeys());
}

void InsertOrder(Store &store, Side side, const QVariantMap &values, const QDate &day)
{
    QVariantMap row{
        {QStringLiteral("doctype"), 0},
        {QStringLiteral("trade_status"), 2},
        {QStringLiteral("dealtime"), QString(day.toString(u"yyyy-MM-dd") + u" 12:00:00")},
        {QStringLiteral("real_price"), 25},
        {QStringLiteral("post_fee"), 0},
    };
    row.insert(values);

    StoreQuery query(store);
    query.AddSqlLine(
        u"Insert Into " +
        QString::fromLatin1(side == Side::Bought ? "TB_Order_Source" : "TB_Order_Object") + u"(" +
        row.keys().join(u',') + u")");
    // Values, not a select: the server gives a bound value the column's type only there.
    query.AddSqlLine(u"values (" + Placeholders(row.size()) + u")");
    int position = 1;
    for (const QVariant &value : std::as_const(row)) {
        if (value.isNull())
            query.BindNull(position++);
        else
            query.BindText(position++, value.toString());
    }
    query.ExecuteStatement();
}

QStringList SelectedRows(Store &store, const QString &select)
{
    StoreQuery query(store);
    query.AddSqlLine(select);
    query.OpenQuery();
    QStringList rows;
    for (; !query.AtEnd(); query.NextRow()) {
        QStringList cells;
        for (int column = 0; column < query.FieldCount(); ++column)
            cells.append(query.FieldAt(column).text());
        rows.append(cells.join(u'|'));
    }
    return rows;
}
