#include "store/parameters.h"

#include "store/sqltext.h"
#include "store/storequery.h"
#include "textutil/textutil.h"

using namespace Qt::StringLiterals;

QString GetParameter(StoreQuery &query, int key)
{
    query.ClearSql();
    query.AddSqlLine(u"select * from _parameter where NM="_s + QString::number(key));
    query.OpenQuery();
    return query.IsEmpty() ? QString() : TrimText(query.FieldText(u"ParaValue"_s));
}

void SetParameter(StoreQuery &query, int key, const QString &value)
{
    query.ClearSql();
    query.AddSqlLine(u"Update _parameter set ParaValue='"_s + SqlQuote(value) + u"' where NM="_s +
                     QString::number(key));
    query.ExecuteStatement();
}
