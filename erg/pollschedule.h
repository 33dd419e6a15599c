// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef POLLSCHEDULE_H
#define POLLSCHEDULE_H

#include <chrono>
#include <optional>

// When the poll thread sends its next command. The GUI reads the readings once per tick, so a
// reply is freshest when it lands just before a tick: the thread aims each pass at a tick and
// starts it one round trip (and a small margin) ahead of it. Plain arithmetic on the steady
// clock, so that a test can give any times.
using PollClock = std::chrono::steady_clock;

struct PollPass
{
    PollClock::time_point start; // when to send the command
    PollClock::time_point aim; // the tick its reply is meant for
};

// Lands a reply this long before the tick it is aimed at, beyond the expected round trip: room
// for a round trip a little longer than usual and for the tick's own jitter.
constexpr std::chrono::milliseconds kPollLandingMargin { 15 };

// The next pass after one that ended at `now` and was aimed at `previousAim`; `roundTrip` is the
// time a command is expected to take. Ticks come every
// `period` from `lastTick` on; without a tick (none seen yet) the pass starts one period from
// now. Each tick gets at most one pass: the next aim lies more than half a period after the
// previous one, and the first tick that can still be reached in time is taken, so a monitor
// slower than the period is polled once per reachable tick and never in a busy loop.
PollPass nextPollPass(PollClock::time_point now, std::optional<PollClock::time_point> lastTick,
    std::chrono::milliseconds period, std::chrono::milliseconds roundTrip,
    std::optional<PollClock::time_point> previousAim);

// A running estimate of how long a command takes to be answered: the smoothed mean of the
// measured round trips and their mean deviation, weighed as TCP weighs its own round trips, so
// that a monitor (or a machine) whose answers come unevenly gets a wider lead.
class RoundTripEstimate
{
public:
    void add(std::chrono::microseconds measured);
    // How long before the tick a command should start: the mean and four deviations.
    std::chrono::milliseconds lead() const;

private:
    std::chrono::microseconds m_mean { 0 };
    std::chrono::microseconds m_deviation { 0 };
    bool m_measured = false;
};

#endif // POLLSCHEDULE_H
