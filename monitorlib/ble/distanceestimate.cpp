// SPDX-License-Identifier: GPL-3.0-or-later
#include "distanceestimate.h"

#include <algorithm>
#include <cmath>

namespace {

double secondsFrom(DistanceEstimate::TimePoint from, DistanceEstimate::TimePoint to)
{
    return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

} // namespace

void DistanceEstimate::notified(std::optional<uint32_t> metres, double speed, TimePoint at)
{
    if (metres) {
        // A lower figure than before: the rower counts afresh, and so do we.
        if (m_figure && *metres < *m_figure)
            m_shownTenths = *metres * 10;
        if (!m_figure || *metres != *m_figure) {
            m_anchor = *metres;
            m_anchorAt = at;
        }
        m_figure = metres;
        m_figureConfirmed = at;
    } else if (m_figure) {
        m_anchor = metresAt(at);
        m_anchorAt = at;
    }
    m_speed = speed;
    m_lastNotification = at;
}

double DistanceEstimate::metresAt(TimePoint now) const
{
    if (!m_figure)
        return 0;
    const TimePoint end = std::min(now, m_lastNotification + kCoastFor);
    const double estimate = m_anchor + m_speed * secondsFrom(m_anchorAt, end);
    // Where the rower last sent its figure, it had not reached the next whole metre.
    const double bound = *m_figure + 1 + m_speed * secondsFrom(m_figureConfirmed, end);
    return std::min(estimate, bound);
}

uint32_t DistanceEstimate::tenthsAt(TimePoint now)
{
    // The small margin keeps a whole number of tenths from landing just below itself.
    constexpr double kRounding = 1e-6;
    const auto tenths = static_cast<uint32_t>(std::floor(metresAt(now) * 10 + kRounding));
    m_shownTenths = std::max(m_shownTenths, tenths);
    return m_shownTenths;
}
