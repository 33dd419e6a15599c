// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TAGGINGMONITOR_H
#define TAGGINGMONITOR_H

#include "monitorlib/monitorbackend.h"
#include "monitorlib/sim/rowingsession.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// A monitor (the simulated rower's unless another is given), with every reply's power made
// different from the last few hundred: each shown reading then tells which poll brought it, and
// when that poll's reply was handed to the poll thread, which stores it right away. A delay
// makes it a monitor that takes that long to answer each poll.
class TaggingMonitor : public MonitorBackend
{
public:
    using Clock = std::chrono::steady_clock;

    explicit TaggingMonitor(RowingSession session);
    explicit TaggingMonitor(std::unique_ptr<MonitorBackend> monitor,
        std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;
    uint16_t initProtocol(uint16_t timeoutMs) override;
    std::optional<std::string> errorText(uint16_t code) override;

    // When the latest reply with this power was handed over; nothing if none was.
    std::optional<Clock::time_point> handedOver(int watts) const;
    // The mean time from one reply to the next so far, in milliseconds; 0 before two replies.
    double meanPeriodMilliseconds() const;

    // Tags run from here upward, all above any target a benchmark sets.
    static constexpr int kFirstTag = 100;
    static constexpr int kTagCount = 250;

private:
    std::unique_ptr<MonitorBackend> m_monitor;
    std::chrono::milliseconds m_delay { 0 };
    mutable std::mutex m_mutex;
    std::map<int, Clock::time_point> m_handedOver;
    int m_replies = 0;
    Clock::time_point m_firstReply;
    Clock::time_point m_lastReply;
};

#endif // TAGGINGMONITOR_H
