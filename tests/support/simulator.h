#pragma once

#include "marketsimulator.h"

#include <memory>

class WebBrowser;

// The marketplace simulator listening on a free loopback port; nullptr when it cannot listen.
[[nodiscard]] std::unique_ptr<MarketSimulator> StartSimulator();

// Signs `browser`'s profile in at the simulator as `account` with its password; true when the
// marketplace's home page came.
[[nodiscard]] bool LogInAt(MarketSimulator &simulator, WebBrowser &browser, const QString &account);

// An order of `buyer` at `seller` shipped by 圆通速递 with the waybill "YT" and its number.
[[nodiscard]] SimOrder ShippedSimOrder(const QString &number, const QString &buyer,
                                       const QString &seller);

// How many requests for `path` the marketplace has logged.
[[nodiscard]] int RequestsFor(MarketSimulator &simulator, const char *path);
