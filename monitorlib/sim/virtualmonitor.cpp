// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualmonitor.h"

#include "simulatedrower.h"

// Turns a power set by hand into the readings of a poll. setPower() and answerPoll() both bring
// the distance up to the present through advance() before going on, so each stretch is counted at
// the power that held during it.
double virtualErgWatts(int percent)
{
    return kVirtualErgFullScaleWatts * percent / 100;
}

VirtualMonitor::VirtualMonitor(Clock clock)
    : StandInMonitor({ "VIRTUAL 1.0", "VIRTUAL ERG", "VERG0000001" })
    , m_clock(std::move(clock))
{
}

void VirtualMonitor::setPower(double watts)
{
    const std::lock_guard lock(m_mutex);
    // Before the first poll there is no distance to settle, so only the power is stored.
    if (m_counted)
        advance(m_clock());
    m_watts = watts;
}

double VirtualMonitor::power() const
{
    const std::lock_guard lock(m_mutex);
    return m_watts;
}

void VirtualMonitor::advance(std::chrono::steady_clock::time_point now)
{
    if (!m_counted) {
        m_counted = now;
        return;
    }
    if (now <= *m_counted)
        return;
    // The power stays the same between two moments counted, and so does the speed.
    const double pace = paceForPower(m_watts);
    // A pace of 0 means no stroke; the time still passes, but without distance.
    if (pace > 0)
        m_metres += std::chrono::duration<double>(now - *m_counted).count() / pace;
    m_counted = now;
}

uint16_t VirtualMonitor::answerPoll(std::vector<uint32_t> &reply, uint8_t &status)
{
    advance(m_clock());
    return answerRowing(
        metersReading(m_metres), paceReading(m_watts), powerReading(m_watts), reply, status);
}
