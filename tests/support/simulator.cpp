#include "support/simulator.h"

std::unique_ptr<MarketSimulator> StartSimulator()
{
    auto simulator = std::make_unique<MarketSimulator>();
    if (simulator->listen() == 0)
        return nullptr;
    return simulator;
}
