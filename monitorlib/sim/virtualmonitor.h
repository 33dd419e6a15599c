// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIRTUALMONITOR_H
#define VIRTUALMONITOR_H

#include "monitorlib/monitorbackend.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// The power of the virtual erg's lever at 100 %: the top of the gauge's scale.
constexpr double kVirtualErgFullScaleWatts = 400;

// The watts of the lever at a percentage of its full scale.
double virtualErgWatts(int percent);

// A KV20 monitor on a rowing machine that nobody rows: the power is whatever the player sets by
// hand, and pace and distance follow from it as they do for the simulated rower. The power is
// set from the window's thread while the poll thread reads the readings. The clock starts at
// the first poll, so distance is covered only once the program polls.
class VirtualMonitor : public MonitorBackend
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit VirtualMonitor(Clock clock = std::chrono::steady_clock::now);

    // Watts from now on; the distance up to now is covered at the power before.
    void setPower(double watts);
    double power() const;

    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;
    bool simulated() const override { return true; }

private:
    // Covers the distance from the last moment counted up to now. With m_mutex held.
    void advance(std::chrono::steady_clock::time_point now);

    mutable std::mutex m_mutex;
    Clock m_clock;
    // The moment up to which the distance is counted; nothing before the first poll.
    std::optional<std::chrono::steady_clock::time_point> m_counted;
    double m_watts = 0;
    double m_metres = 0;
    uint8_t m_status = 0;
    bool m_toggle = false;
};

#endif // VIRTUALMONITOR_H
