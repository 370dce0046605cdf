#include "store/journaltable.h"

#include "store/sqltext.h"
#include "store/store.h"
#include "store/storequery.h"

using namespace Qt::StringLiterals;

JournalTable::JournalTable(Store &store)
    : m_store(store)
    , m_insert(std::make_unique<StoreQuery>(store))
    , m_settle(std::make_unique<StoreQuery>(store))
    , m_read(std::make_unique<StoreQuery>(store))
{}

JournalTable::~JournalTable() = default;

qint64 JournalTable::insert(const JournalEntry &entry, const QString &state, const QString &reason)
{
    StoreQuery &query = *m_insert;
    query.SetSql(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,ship_kind,logistics_type,"
                 "logistics_company,logistics_id,posted_time,state,reason,settled_time,"
                 "operator_name,purchase_order,purchase_nick,purchase_amount)\r\n"
                 "values (?,?,?,?,?,?,getdate(),?,?,case when ?='1' then getdate() end,?,?,?,?)"
                 "\r\nreturning uniqid"_s);
    const bool settled = state != JournalState::posting();
    query.BindTexts({entry.orderNumber, entry.sellerNick, entry.kind, entry.shippingMethod,
                     entry.company, entry.waybill, state, reason, settled ? u"1"_s : u"0"_s,
                     m_store.operatorName()});
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    query.BindValue(11, textOrNull(entry.purchaseOrder));
    query.BindValue(12, textOrNull(entry.purchaseNick));
    query.BindValue(13, entry.purchaseAmount
                            ? std::optional<QString>(entry.purchaseAmount->toSqlText())
                            : std::nullopt);
    query.OpenQuery();
    const qint64 id = query.FieldInteger(u"uniqid"_s);
    query.CloseQuery();
    return id;
}

void JournalTable::settle(qint64 id, const QString &state, const QString &reason)
{
    StoreQuery &query = *m_settle;
    query.SetSql(u"update TB_Ship_Journal set state=?,reason=?,settled_time=getdate()"
                 " where uniqid=?"_s);
    query.BindTexts({state, reason, QString::number(id)});
    query.ExecuteStatement();
}

void JournalTable::findPurchase(JournalEntry &entry, const QString &typed)
{
    if (entry.waybill.isEmpty())
        return;
    StoreQuery &query = *m_read;
    query.SetSql(u"select bizOrderId,nick,real_price from TB_Order_Source"
                 " where logistics_id in (?,?) order by uniqid"_s);
    query.BindTexts({entry.waybill, typed});
    query.OpenQuery();
    QStringList numbers;
    for (; !query.AtEnd(); query.NextRow()) {
        const QString number = query.FieldText(u"bizOrderId"_s);
        if (numbers.contains(number))
            continue;
        numbers.append(number);
        entry.purchaseOrder = number;
        entry.purchaseNick = query.FieldText(u"nick"_s);
        entry.purchaseAmount = query.FieldMoney(u"real_price"_s);
    }
    query.CloseQuery();
    if (numbers.size() != 1) {
        entry.purchaseOrder.clear();
        entry.purchaseNick.clear();
        entry.purchaseAmount.reset();
    }
}

QString JournalTable::now()
{
    StoreQuery &query = *m_read;
    query.SetSql(u"select getdate() as now"_s);
    query.OpenQuery();
    const QString now = query.FieldText(u"now"_s);
    query.CloseQuery();
    return now;
}

QList<JournalEntry> JournalTable::read(const QString &sql, const QStringList &values)
{
    StoreQuery &query = *m_read;
    query.SetSql(sql);
    query.BindTexts(values);
    query.OpenQuery();
    QList<JournalEntry> entries;
    for (; !query.AtEnd(); query.NextRow()) {
        JournalEntry entry;
        entry.id = query.FieldInteger(u"uniqid"_s);
        entry.orderNumber = query.FieldText(u"bizOrderId"_s);
        entry.sellerNick = query.FieldText(u"seller_nick"_s);
        entry.kind = query.FieldText(u"ship_kind"_s);
        entry.shippingMethod = query.FieldText(u"logistics_type"_s);
        entry.company = query.FieldText(u"logistics_company"_s);
        entry.waybill = query.FieldText(u"logistics_id"_s);
        entry.postedTime = query.FieldText(u"posted_time"_s);
        entry.state = query.FieldText(u"state"_s);
        entry.reason = query.FieldText(u"reason"_s);
        entry.settledTime = query.FieldText(u"settled_time"_s);
        entry.operatorName = query.FieldText(u"operator_name"_s);
        entry.purchaseOrder = query.FieldText(u"purchase_order"_s);
        entry.purchaseNick = query.FieldText(u"purchase_nick"_s);
        if (!query.FieldIsNull(u"purchase_amount"_s))
            entry.purchaseAmount = query.FieldMoney(u"purchase_amount"_s);
        entries.append(entry);
    }
    query.CloseQuery();
    return entries;
}

QList<JournalEntry> JournalTable::standingOfOrder(const QString &orderNumber)
{
    return read(u"select * from TB_Ship_Journal where bizOrderId=? and state not in (?,?)"
                " order by uniqid"_s,
                {orderNumber, JournalState::failed(), JournalState::refundRequested()});
}

QList<JournalEntry> JournalTable::unsettledOfSeller(const QString &sellerNick)
{
    return read(u"select * from TB_Ship_Journal where state in (?,?) and seller_nick=?"
                " order by uniqid"_s,
                {JournalState::posting(), JournalState::elsewhereUnchecked(), sellerNick});
}

QList<JournalEntry> JournalTable::unsettledOfOrder(const QString &orderNumber)
{
    return read(u"select * from TB_Ship_Journal where state in (?,?) and bizOrderId=?"
                " order by uniqid"_s,
                {JournalState::posting(), JournalState::elsewhereUnchecked(), orderNumber});
}

QList<JournalEntry> JournalTable::search(const QString &key)
{
    if (key.isEmpty())
        return read(u"select * from TB_Ship_Journal order by uniqid desc"_s, {});
    // instr, not like: "%" and "_" in the key match only themselves.
    return read(u"select * from TB_Ship_Journal where instr(bizOrderId,?)>0"
                " or instr(logistics_id,?)>0 or instr(logistics_company,?)>0"
                " or instr(seller_nick,?)>0 order by uniqid desc"_s,
                {key, key, key, key});
}

QHash<QString, QStringList> JournalTable::confirmedWaybills(const QStringList &waybills,
                                                            int perLookup)
{
    QHash<QString, QStringList> orders;
    StoreQuery &query = *m_read;
    for (qsizetype start = 0; start < waybills.size(); start += perLookup) {
        const QStringList values = waybills.mid(start, perLookup);
        query.SetSql(u"select distinct logistics_id,bizOrderId from TB_Ship_Journal\r\n"
                     "where state=? and logistics_id in ("_s +
                     Placeholders(values.size()) + u")\r\norder by bizOrderId"_s);
        query.BindTexts(QStringList{JournalState::confirmed()} + values);
        query.OpenQuery();
        for (; !query.AtEnd(); query.NextRow())
            orders[query.FieldText(u"logistics_id"_s)].append(query.FieldText(u"bizOrderId"_s));
        query.CloseQuery();
    }
    return orders;
}
