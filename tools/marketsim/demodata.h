#pragma once

#include "marketdata.h"
#include "trackarea.h"

#include <QHash>

#include <QDateTime>

// The demo's marketplace: buy accounts "buyer01" and "buyer02", the sell account "seller01", and
// some forty orders of the week before `now`. The sold orders waiting for shipment include pairs
// that every association mode matches, pairs that only the receiver modes match (the supplier
// wrote the street differently, or the telephone too), orders the supplier has not shipped,
// an order without a bought order, shipments by a courier with its own block on the consign
// page, by another courier and as virtual goods, and refunds on either side: two consumers ask
// for one (one purchase shipped, one not), and a supplier has refunded a purchase.
[[nodiscard]] MarketData DemoMarketData(const QDateTime &now);

// The parcels' tracks of the demo's shipped purchases, by order number (the purchase's and that
// of the sale shipping with its waybill): picked up, in transit, delivered, a failed delivery,
// stalled since its pickup, and not yet scanned, in turn.
[[nodiscard]] QHash<QString, SimTrack> DemoTracks(const MarketData &data, const QDateTime &now);

// The demo accounts' passwords, as the demo installation stores them.
inline constexpr auto demoBuyPassword1 = "demo-buy-01";
inline constexpr auto demoBuyPassword2 = "demo-buy-02";
inline constexpr auto demoSellPassword = "demo-sell-01";
