// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedmonitor.h"

// Answers each poll by moving a simulated rower to the time since the first poll and encoding its
// readings.
SimulatedMonitor::SimulatedMonitor(RowingSession session, Clock clock)
    : StandInMonitor({ "SIM 1.0", "SIMULATED ROWER", "SIM0000001" })
    , m_rower(std::move(session))
    , m_clock(std::move(clock))
{
}

uint16_t SimulatedMonitor::answerPoll(std::vector<uint32_t> &reply, uint8_t &status)
{
    const auto now = m_clock();
    // The first poll thus advances to 0 s and reports no distance.
    if (!m_start)
        m_start = now;
    m_rower.advanceTo(std::chrono::duration<double>(now - *m_start).count());
    return answerRowing(m_rower.meters(), m_rower.pace(), m_rower.power(), reply, status);
}
