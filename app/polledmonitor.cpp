// SPDX-License-Identifier: GPL-3.0-or-later
#include "polledmonitor.h"

#include "erg/t5erg.h"

// Forwards each reading to the link's poll thread at the moment of the call and keeps no copy, so
// successive calls may reflect different replies; launching goes through the link itself.
PolledMonitor::PolledMonitor(T5Erg &erg)
    : erg(erg)
{
}

quint32 PolledMonitor::power() const
{
    return erg.pollThread.power();
}

quint32 PolledMonitor::pace() const
{
    return erg.pollThread.pace();
}

quint32 PolledMonitor::meters() const
{
    return erg.pollThread.meters();
}

quint32 PolledMonitor::replyCount() const
{
    return erg.pollThread.replyCount();
}

bool PolledMonitor::pollingStopped() const
{
    return erg.pollThread.isStopped();
}

void PolledMonitor::launchPolling()
{
    erg.launchPollThread();
}
