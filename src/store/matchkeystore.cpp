#include "store/matchkeystore.h"

#include "store/storequery.h"
#include "store/storetransaction.h"

using namespace Qt::StringLiterals;

namespace {
const QStringList orderTables{u"TB_Order_Source"_s, u"TB_Order_Object"_s};

// Rows keyed per transaction: large enough that the commits cost little, small enough that the
// progress moves.
constexpr int rowsPerBatch = 2000;

int countWithoutKeys(StoreQuery &query, const QString &table)
{
    query.ClearSql();
    query.AddSqlLine(u"select count(*) from "_s + table + u" where match_mobile is null"_s);
    query.OpenQuery();
    const int count = static_cast<int>(query.FieldAt(0).text().toInt());
    query.CloseQuery();
    return count;
}

struct KeyedRow
{
    QString uniqid;
    QStringList keys;
};

// The next batch of rows without keys, with their keys computed.
QList<KeyedRow> nextBatch(StoreQuery &query, const QString &table)
{
    query.ClearSql();
    query.AddSqlLine(u"select uniqid,addr,receiver_name,receiver_mobile,receiver_phone from "_s +
                     table);
    query.AddSqlLine(u"where match_mobile is null limit "_s + QString::number(rowsPerBatch));
    query.OpenQuery();
    QList<KeyedRow> rows;
    rows.reserve(query.RowCount());
    for (; !query.AtEnd(); query.NextRow()) {
        rows.append({query.FieldAt(0).text(),
                     MatchKeyValues(query.FieldAt(1).text(), query.FieldAt(2).text(),
                                    query.FieldAt(3).text(), query.FieldAt(4).text())});
    }
    query.CloseQuery();
    return rows;
}
} // namespace

QString MatchKeyColumnList()
{
    return u"match_mobile,match_name,match_addr"_s;
}

QStringList MatchKeyValues(const QString &addr, const QString &receiverName,
                           const QString &receiverMobile, const QString &receiverPhone)
{
    const OrderMatchKeys keys = MatchKeysOf(addr, receiverName, receiverMobile, receiverPhone);
    return {keys.mobile, keys.name, keys.address};
}

int CountRowsWithoutMatchKeys(Store &store)
{
    StoreQuery query(store);
    int count = 0;
    for (const QString &table : orderTables)
        count += countWithoutKeys(query, table);
    return count;
}

bool HasRowsWithoutMatchKeys(Store &store)
{
    StoreQuery query(store);
    for (const QString &table : orderTables) {
        query.ClearSql();
        query.AddSqlLine(u"select 1 from "_s + table + u" where match_mobile is null limit 1"_s);
        query.OpenQuery();
        const bool found = !query.IsEmpty();
        query.CloseQuery();
        if (found)
            return true;
    }
    return false;
}

bool FillMatchKeys(Store &store, const MatchKeyProgress &progress)
{
    const int total = CountRowsWithoutMatchKeys(store);
    StoreQuery query(store);
    int done = 0;
    for (const QString &table : orderTables) {
        for (;;) {
            if (progress && !progress(done, total))
                return false;
            const QList<KeyedRow> rows = nextBatch(query, table);
            if (rows.isEmpty())
                break;
            StoreTransaction transaction(store);
            query.ClearSql();
            query.AddSqlLine(u"update "_s + table +
                             u" set match_mobile=?,match_name=?,match_addr=? where uniqid=?"_s);
            for (const KeyedRow &row : rows) {
                for (int k = 0; k < 3; ++k)
                    query.BindText(k + 1, row.keys.at(k));
                query.BindText(4, row.uniqid);
                query.ExecuteStatement();
            }
            transaction.commit();
            done += static_cast<int>(rows.size());
        }
    }
    if (progress)
        progress(done, total);
    return true;
}
