// SPDX-License-Identifier: GPL-3.0-or-later
#include "pollschedule.h"

#include <algorithm>

// Works out when to send the next command from the last tick, the expected round trip and the aim
// before. With a tick at 900 ms, now at 1000, a period of 500 and a round trip of 30, the lead is
// 45, the aim 1400 and the start 1355.
PollPass nextPollPass(PollClock::time_point now, std::optional<PollClock::time_point> lastTick,
    std::chrono::milliseconds period, std::chrono::milliseconds roundTrip,
    std::optional<PollClock::time_point> previousAim)
{
    if (!lastTick || period.count() <= 0)
        return { now + period, now + period };

    const PollClock::duration lead = roundTrip + kPollLandingMargin;
    PollClock::time_point earliestAim = now + lead;
    // After an aim of 1400 the next lies past 1650, so a reply that came early does not get the
    // same tick polled again.
    if (previousAim)
        earliestAim = std::max(earliestAim, *previousAim + period / 2 + PollClock::duration(1));
    // The first tick at or after earliestAim, counted in whole periods from the last tick.
    const PollClock::duration sinceTick = earliestAim - *lastTick;
    auto periods
        = sinceTick.count() <= 0 ? 0 : (sinceTick + period - PollClock::duration(1)) / period;
    const PollClock::time_point aim = *lastTick + periods * period;
    return { aim - lead, aim };
}

void RoundTripEstimate::add(std::chrono::microseconds measured)
{
    if (!m_measured) {
        m_mean = measured;
        // A first sample of 40 ms gives a lead of 40 + 4 * 20 = 120 ms.
        m_deviation = measured / 2;
        m_measured = true;
        return;
    }
    const std::chrono::microseconds error = measured - m_mean;
    m_deviation = (m_deviation * 3 + std::chrono::abs(error)) / 4;
    m_mean += error / 8;
}

std::chrono::milliseconds RoundTripEstimate::lead() const
{
    return std::chrono::ceil<std::chrono::milliseconds>(m_mean + m_deviation * 4);
}
