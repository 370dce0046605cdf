#pragma once

#include "marketsimulator.h"

#include <memory>

// The marketplace simulator listening on a free loopback port; nullptr when it cannot listen.
[[nodiscard]] std::unique_ptr<MarketSimulator> StartSimulator();
