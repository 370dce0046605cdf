#include "support/shippingrecords.h"

#include "marketplace.h"
#include "store/storequery.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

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
