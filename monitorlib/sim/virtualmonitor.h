// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIRTUALMONITOR_H
#define VIRTUALMONITOR_H

#include "standinmonitor.h"

#include <optional>

// The power of the virtual erg's lever at 100 %: the top of the gauge's scale.
constexpr double kVirtualErgFullScaleWatts = 400;

// The watts of the lever at a percentage of its full scale.
double virtualErgWatts(int percent);

// A KV20 monitor on a rowing machine that nobody rows: the power is whatever the player sets by
// hand, and pace and distance follow from it as they do for the simulated rower. The power is
// set from the window's thread while the poll thread reads the readings. The clock starts at
// the first poll, so distance is covered only once the program polls.
class VirtualMonitor : public StandInMonitor
{
public:
    explicit VirtualMonitor(Clock clock = std::chrono::steady_clock::now);

    // Watts from now on; the distance up to now is covered at the power before.
    void setPower(double watts);
    double power() const;

    bool simulated() const override { return true; }

private:
    uint16_t answerPoll(std::vector<uint32_t> &reply, uint8_t &status) override;
    // Covers the distance from the last moment counted up to now. With m_mutex held.
    void advance(std::chrono::steady_clock::time_point now);

    Clock m_clock;
    // The moment up to which the distance is counted; nothing before the first poll.
    std::optional<std::chrono::steady_clock::time_point> m_counted;
    double m_watts = 0;
    double m_metres = 0;
};

#endif // VIRTUALMONITOR_H
