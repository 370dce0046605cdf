#include "store/matchkeystore.h"

#include "store/store.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/apperror.h"

#include <QScopeGuard>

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

// The next batch of rows without keys after row `afterUniqid`, with their keys computed. Going on
// from the last row keyed walks the table once in its own order: asking again from the start
// would pass over every row keyed before, and the fill would grow with the square of the rows.
QList<KeyedRow> nextBatch(StoreQuery &query, const QString &table, qint64 afterUniqid)
{
    query.ClearSql();
    query.AddSqlLine(u"select uniqid,addr,receiver_name,receiver_mobile,receiver_phone from "_s +
                     table);
    query.AddSqlLine(u"where uniqid>? and match_mobile is null order by uniqid limit "_s +
                     QString::number(rowsPerBatch));
    query.BindText(1, QString::number(afterUniqid));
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
    // Several programs share a server store, and its refreshes need the index meanwhile.
    const bool withoutIndex = store.backend() == StoreBackend::Sqlite && total > rowsPerBatch;
    if (withoutIndex) {
        query.AddSqlLine(u"DROP INDEX IF EXISTS TB_Order_Source_match"_s);
        query.ExecuteStatement();
    }
    // Made again on every way out; should that fail, the next opening of the file makes it.
    const auto makeIndex = qScopeGuard([&] {
        if (!withoutIndex)
            return;
        try {
            query.ClearSql();
            query.AddSqlLine(MatchKeyIndexStatement());
            query.ExecuteStatement();
        } catch (const AppError &) {
        }
    });
    int done = 0;
    for (const QString &table : orderTables) {
        qint64 lastUniqid = 0;
        for (;;) {
            if (progress && !progress(done, total))
                return false;
            const QList<KeyedRow> rows = nextBatch(query, table, lastUniqid);
            if (rows.isEmpty())
                break;
            lastUniqid = rows.constLast().uniqid.toLongLong();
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
