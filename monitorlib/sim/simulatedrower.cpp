// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedrower.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Derives pace from power and adds up distance over time. advanceTo() is what moves the rower:
// pace() and power() read the session at the moment it last reached, and meters() gives the
// distance summed so far.
constexpr double kPowerConstant = 2.8;
constexpr double kNoStrokeWatts = 0.5;
// Distance is integrated in steps no longer than this, which keeps it within a few
// centimetres of the exact integral over a whole session.
constexpr double kStepSeconds = 0.05;

uint16_t toReading(double value)
{
    // Rounded first, then clamped, so a large value stops at 65535 instead of wrapping round in
    // the cast.
    return static_cast<uint16_t>(std::clamp(
        std::lround(value), 0L, static_cast<long>(std::numeric_limits<uint16_t>::max())));
}

} // namespace

double paceForPower(double watts)
{
    if (watts < kNoStrokeWatts)
        return 0;
    // 100 W gives about 0.304 s per metre, a reading of 304.
    return std::cbrt(kPowerConstant / watts);
}

SimulatedRower::SimulatedRower(RowingSession session)
    : m_session(std::move(session))
{
}

uint16_t powerReading(double watts)
{
    return toReading(watts);
}

uint16_t paceReading(double watts)
{
    return toReading(paceForPower(watts) * 1000);
}

uint32_t metersReading(double metres)
{
    return static_cast<uint32_t>(std::floor(metres * 10));
}

double SimulatedRower::speedAt(double seconds) const
{
    const double pace = paceForPower(m_session.powerAt(seconds));
    return pace > 0 ? 1 / pace : 0;
}

void SimulatedRower::advanceTo(double seconds)
{
    // Written as a negation so that NaN is ignored too; past this point the span is positive and
    // there is at least one step.
    if (!(seconds > m_seconds))
        return;
    const double span = seconds - m_seconds;
    // A span of 0.12 s becomes 3 steps of 0.04 s, each taken at the speed of its midpoint.
    const auto steps = static_cast<long>(std::ceil(span / kStepSeconds));
    const double step = span / static_cast<double>(steps);
    for (long i = 0; i < steps; ++i)
        m_metres += speedAt(m_seconds + (static_cast<double>(i) + 0.5) * step) * step;
    m_seconds = seconds;
}

uint32_t SimulatedRower::meters() const
{
    return metersReading(m_metres);
}

uint16_t SimulatedRower::pace() const
{
    return paceReading(m_session.powerAt(m_seconds));
}

uint16_t SimulatedRower::power() const
{
    return powerReading(m_session.powerAt(m_seconds));
}
