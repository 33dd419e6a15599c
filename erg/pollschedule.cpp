#include "pollschedule.h"

#include <algorithm>

PollPass nextPollPass(PollClock::time_point now, std::optional<PollClock::time_point> lastTick,
    std::chrono::milliseconds period, std::chrono::milliseconds roundTrip,
    std::optional<PollClock::time_point> previousAim)
{
    if (!lastTick || period.count() <= 0)
        return { now + period, now + period };

    const PollClock::duration lead = roundTrip + kPollLandingMargin;
    PollClock::time_point earliestAim = now + lead;
    if (previousAim)
        earliestAim = std::max(earliestAim, *previousAim + period / 2 + PollClock::duration(1));
    // The first tick at or after earliestAim, counted in whole periods from the last tick.
    const PollClock::duration sinceTick = earliestAim - *lastTick;
    auto periods
        = sinceTick.count() <= 0 ? 0 : (sinceTick + period - PollClock::duration(1)) / period;
    const PollClock::time_point aim = *lastTick + periods * period;
    return { aim - lead, aim };
}

std::chrono::milliseconds updatedRoundTrip(
    std::optional<std::chrono::milliseconds> estimate, std::chrono::milliseconds measured)
{
    if (!estimate)
        return measured;
    // Rises at once to a slower round trip, so that the next reply is not late, and settles
    // slowly back when the monitor answers faster again.
    if (measured > *estimate)
        return measured;
    return (*estimate * 7 + measured) / 8;
}
