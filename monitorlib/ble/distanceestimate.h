// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISTANCEESTIMATE_H
#define DISTANCEESTIMATE_H

#include <chrono>
#include <cstdint>
#include <optional>

// The distance of a Bluetooth rower between its notifications. A rower sends its distance in
// whole metres about once a second, and the game, which looks twice a second, takes a distance
// that stands still for a rower who has stopped. So the distance moves on from the rower's
// latest figure at the rower's current speed, never goes backwards, and stands still once the
// rower has stopped: its speed is 0, or it has sent nothing for kCoastFor.
class DistanceEstimate
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::milliseconds kCoastFor { 2000 };

    // A notification at `at`: the distance it carried, if any, in whole metres, and the rower's
    // speed from then on in metres a second.
    void notified(std::optional<uint32_t> metres, double speed, TimePoint at);
    // The distance at `now` in tenths of a metre: never less than an earlier answer, unless the
    // rower's own count started again from a lower figure.
    uint32_t tenthsAt(TimePoint now);

private:
    double metresAt(TimePoint now) const;

    // The rower's latest figure and the latest notification that carried it.
    std::optional<uint32_t> m_figure;
    TimePoint m_figureConfirmed {};
    // Where the estimate runs from: a new figure where it first arrived (a figure that later
    // notifications repeat was passed by then; a repeat only says that the next whole metre is
    // not reached yet), else where the estimate had got to when the speed last changed.
    double m_anchor = 0;
    TimePoint m_anchorAt {};
    TimePoint m_lastNotification {};
    double m_speed = 0;
    uint32_t m_shownTenths = 0;
};

#endif // DISTANCEESTIMATE_H
