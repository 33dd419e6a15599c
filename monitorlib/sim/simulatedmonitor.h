// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIMULATEDMONITOR_H
#define SIMULATEDMONITOR_H

#include "monitorlib/monitorbackend.h"
#include "simulatedrower.h"

#include <chrono>
#include <functional>
#include <mutex>

// A KV20 monitor on a rowing machine that a simulated rower is using. The session's clock starts
// at the first poll command, so the rower begins once the program has started polling.
class SimulatedMonitor : public MonitorBackend
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SimulatedMonitor(RowingSession session, Clock clock = std::chrono::steady_clock::now);

    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;
    bool simulated() const override { return true; }

private:
    std::mutex m_mutex;
    SimulatedRower m_rower;
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_start;
    uint8_t m_status = 0;
    bool m_toggle = false;
};

#endif // SIMULATEDMONITOR_H
