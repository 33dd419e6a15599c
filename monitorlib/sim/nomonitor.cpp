// SPDX-License-Identifier: GPL-3.0-or-later
#include "nomonitor.h"

#include "monitorlib/monitorerrors.h"

// Leaves the count as the caller passed it; the returned code alone tells the result.
uint16_t NoMonitor::discover(MonitorModel, uint16_t, uint16_t &)
{
    return kMonitorNotFound;
}

uint16_t NoMonitor::identity(IdentityField, uint16_t, std::optional<std::string> &)
{
    return kMonitorNoUnit;
}

uint16_t NoMonitor::command(uint16_t, const std::vector<uint32_t> &, std::vector<uint32_t> &)
{
    // The reply is left untouched as well.
    return kMonitorNoUnit;
}
