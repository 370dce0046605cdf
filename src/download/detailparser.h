#pragma once

#include "base/side.h"
#include "download/orderrecord.h"

#include <QString>

// Reads one order detail page as the browser serialises it (upper-case tags, simple attribute
// values unquoted) by cutting each field out between literal markers of the marketplace's markup.
// Three layouts are known: the marketplace's page as the buyer sees it, the same as the seller
// sees it, and the mall page, which serves both sides with the same markers.

// The browser's own page for a site it cannot reach.
[[nodiscard]] bool IsBrowserErrorPage(const QString &page);

// The mall pages' title attribute as serialised: "title=天猫" followed by the mall's domain.
[[nodiscard]] QString MallLayoutMarker(const QString &mallDomain);

// The page of the marketplace's login form, or of its session message: a session that ended.
[[nodiscard]] bool IsLoginPage(const QString &page);

// What a detail page gives: its order, and why the page cannot be believed.
struct ParsedOrder
{
    OrderRecord order;
    // Empty for a whole page. A page text that does not end with the body's end tag, or a field
    // whose start marker stands on the page without its end marker after it, was cut short: the
    // values read from it are not the order's.
    QString problem;
};

// Every field of the order on `page` as the layout's rules leave it, character references
// decoded and the receiver split, before cleaning, read by the side that downloads. A page
// without an order number (the login page of an expired session, a changed layout) gives an
// empty `bizOrderId`.
[[nodiscard]] ParsedOrder ParseOrderDetail(const QString &page, Side side,
                                           const QString &mallLayoutMarker);

// Which receiver split table applies: the marketplace's bought and sold pages differ, the mall
// pages are the same for both sides.
enum class ReceiverSplitRule { MarketplaceBought, MarketplaceSold, Mall };

struct Receiver
{
    QString name;
    QString mobile;
    QString phone;

    friend bool operator==(const Receiver &, const Receiver &) = default;
};

// The receiver's name and numbers out of an address whose pieces are separated by "，"; when the
// piece count fits no row of the rule, an address of exactly three blank-separated pieces gives
// them, anything else nothing.
[[nodiscard]] Receiver SplitReceiver(const QString &addr, ReceiverSplitRule rule);

// The debug memo's summary line: each field's label, its value and "|".
[[nodiscard]] QString OrderSummaryLine(const OrderRecord &order);
