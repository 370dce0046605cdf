#pragma once

#include "marketdata.h"

#include <QDateTime>

// The demo's marketplace: buy accounts "buyer01" and "buyer02", the sell account "seller01", and
// some thirty orders of the week before `now`. The sold orders waiting for shipment include pairs
// that every association mode matches, pairs that only the receiver modes match (the supplier
// wrote the street differently, or the telephone too), orders the supplier has not shipped,
// an order without a bought order, and shipments by a courier with its own block on the consign
// page, by another courier and as virtual goods.
[[nodiscard]] MarketData DemoMarketData(const QDateTime &now);

// The demo accounts' passwords, as the demo installation stores them.
inline constexpr auto demoBuyPassword1 = "demo-buy-01";
inline constexpr auto demoBuyPassword2 = "demo-buy-02";
inline constexpr auto demoSellPassword = "demo-sell-01";
