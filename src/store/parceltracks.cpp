#include "store/parceltracks.h"

#include "store/journalstate.h"
#include "store/sqltext.h"
#include "store/storequery.h"

using namespace Qt::StringLiterals;

namespace {
const QString trackColumns = u"bizOrderId,logistics_id,logistics_company,first_scan_time,"
                             "last_scan_time,last_scan_text,track_state,read_time"_s;

// A date-time column's value: null for an empty text.
void bindTime(StoreQuery &query, int position, const QString &time)
{
    if (!time.isEmpty())
        query.BindText(position, time);
}
} // namespace

ParcelTrackTable::ParcelTrackTable(Store &store)
    : m_query(std::make_unique<StoreQuery>(store))
{}

ParcelTrackTable::~ParcelTrackTable() = default;

void ParcelTrackTable::write(const ParcelTrack &track)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"insert into TB_Parcel_Track("_s + trackColumns + u')');
    query.AddSqlLine(u"values (?,?,?,?,?,?,?,?)"_s);
    query.AddSqlLine(u"on conflict (bizOrderId, logistics_id) do update set"
                     " logistics_company=excluded.logistics_company,"
                     " first_scan_time=excluded.first_scan_time,"
                     " last_scan_time=excluded.last_scan_time,"
                     " last_scan_text=excluded.last_scan_text,"
                     " track_state=excluded.track_state, read_time=excluded.read_time"_s);
    query.BindText(1, track.orderNumber);
    query.BindText(2, track.waybill);
    query.BindText(3, track.company);
    bindTime(query, 4, track.firstScanTime);
    bindTime(query, 5, track.lastScanTime);
    query.BindText(6, track.lastScanText);
    query.BindText(7, track.state);
    bindTime(query, 8, track.readTime);
    query.ExecuteStatement();
}

ParcelTrack ParcelTrackTable::currentTrack() const
{
    const StoreQuery &query = *m_query;
    return {query.FieldText(u"bizOrderId"_s),        query.FieldText(u"logistics_id"_s),
            query.FieldText(u"logistics_company"_s), query.FieldText(u"first_scan_time"_s),
            query.FieldText(u"last_scan_time"_s),    query.FieldText(u"last_scan_text"_s),
            query.FieldText(u"track_state"_s),       query.FieldText(u"read_time"_s)};
}

std::optional<ParcelTrack> ParcelTrackTable::find(const QString &orderNumber,
                                                  const QString &waybill)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select "_s + trackColumns +
                     u" from TB_Parcel_Track where bizOrderId=? and logistics_id=?"_s);
    query.BindText(1, orderNumber);
    query.BindText(2, waybill);
    query.OpenQuery();
    std::optional<ParcelTrack> track;
    if (!query.IsEmpty())
        track = currentTrack();
    query.CloseQuery();
    return track;
}

QHash<QString, ParcelTrack> ParcelTrackTable::byWaybill(const QStringList &waybills)
{
    QHash<QString, ParcelTrack> tracks;
    StoreQuery &query = *m_query;
    for (qsizetype start = 0; start < waybills.size(); start += waybillsPerLookup) {
        const QStringList part = waybills.mid(start, waybillsPerLookup);
        QStringList marks(part.size(), u"?"_s);
        query.ClearSql();
        query.AddSqlLine(u"select "_s + trackColumns + u" from TB_Parcel_Track"_s);
        query.AddSqlLine(u"where logistics_id in ("_s + marks.join(u',') + u")"_s);
        query.AddSqlLine(u"order by read_time"_s);
        for (int i = 0; i < part.size(); ++i)
            query.BindText(i + 1, part.at(i));
        for (query.OpenQuery(); !query.AtEnd(); query.NextRow()) {
            ParcelTrack track = currentTrack();
            tracks.insert(track.waybill, std::move(track)); // the newest read stays
        }
        query.CloseQuery();
    }
    return tracks;
}

QList<Parcel> ParcelTrackTable::boughtParcelsToRead(const QString &accountShort,
                                                    const FinalTrack &isFinal)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select o.bizOrderId, o.logistics_company, o.logistics_id,"
                     " t.first_scan_time, t.last_scan_time, t.last_scan_text, t.track_state,"
                     " t.read_time from TB_Order_Source o"_s);
    query.AddSqlLine(u"left join TB_Parcel_Track t"
                     " on t.bizOrderId=o.bizOrderId and t.logistics_id=o.logistics_id"_s);
    query.AddSqlLine(u"where o.nick=? and o.trade_status=1 and coalesce(o.logistics_id,'')<>''"_s);
    query.AddSqlLine(u"order by o.dealtime, o.bizOrderId"_s);
    query.BindText(1, accountShort);
    QList<Parcel> parcels;
    for (query.OpenQuery(); !query.AtEnd(); query.NextRow()) {
        const ParcelTrack stored = currentTrack();
        if (!stored.state.isEmpty() && isFinal(stored))
            continue;
        parcels.append({stored.orderNumber, stored.company, stored.waybill});
    }
    query.CloseQuery();
    return parcels;
}

QList<ShippedParcel> ParcelTrackTable::shippedSince(const QString &sellerNick,
                                                    const QDateTime &since)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select bizOrderId, logistics_company, logistics_id, posted_time"
                     " from TB_Ship_Journal"_s);
    query.AddSqlLine(u"where seller_nick=? and state=? and posted_time>=?"
                     " and coalesce(logistics_id,'')<>''"_s);
    query.AddSqlLine(u"order by posted_time, uniqid"_s);
    query.BindText(1, sellerNick);
    query.BindText(2, JournalState::confirmed());
    query.BindText(3, DateTimeText(since));
    QList<ShippedParcel> shipped;
    for (query.OpenQuery(); !query.AtEnd(); query.NextRow())
        shipped.append({{query.FieldText(u"bizOrderId"_s), query.FieldText(u"logistics_company"_s),
                         query.FieldText(u"logistics_id"_s)},
                        query.FieldText(u"posted_time"_s)});
    query.CloseQuery();
    return shipped;
}
