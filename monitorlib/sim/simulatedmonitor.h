// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIMULATEDMONITOR_H
#define SIMULATEDMONITOR_H

#include "simulatedrower.h"
#include "standinmonitor.h"

#include <optional>

// A KV20 monitor on a rowing machine that a simulated rower is using. The session's clock starts
// at the first poll command, so the rower begins once the program has started polling.
class SimulatedMonitor : public StandInMonitor
{
public:
    explicit SimulatedMonitor(RowingSession session, Clock clock = std::chrono::steady_clock::now);

    bool simulated() const override { return true; }

private:
    uint16_t answerPoll(std::vector<uint32_t> &reply, uint8_t &status) override;

    SimulatedRower m_rower;
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_start;
};

#endif // SIMULATEDMONITOR_H
