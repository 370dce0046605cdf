#include "store/parameters.h"

#include "store/storequery.h"
#include "textutil/textutil.h"

using namespace Qt::StringLiterals;

QString GetParameter(StoreQuery &query, int key)
{
    query.SetSql(u"select * from _parameter where NM=?"_s);
    query.BindText(1, QString::number(key));
    query.OpenQuery();
    return query.IsEmpty() ? QString() : TrimText(query.FieldText(u"ParaValue"_s));
}

void AddParameter(StoreQuery &query, int key, const QString &value)
{
    query.SetSql(u"Insert Into _parameter(NM,ParaValue) values (?,?)"_s);
    query.BindTexts({QString::number(key), value});
    query.ExecuteStatement();
}

void SetParameter(StoreQuery &query, int key, const QString &value)
{
    query.SetSql(u"Update _parameter set ParaValue=? where NM=?"_s);
    query.BindTexts({value, QString::number(key)});
    query.ExecuteStatement();
}

void PutParameter(StoreQuery &query, int key, const QString &value)
{
    query.SetSql(QStringLiteral("select count(*) from _parameter where NM=?"));
    query.BindTexts({QString::number(key)});
    query.OpenQuery();
    const bool present = !query.IsEmpty() && query.FieldAt(0).integer() > 0;
    query.CloseQuery();
    if (present)
        SetParameter(query, key, value);
    else
        AddParameter(query, key, value);
}
