// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedmonitor.h"

#include "monitorlib/monitorerrors.h"
#include "monitorlib/csafe/pollframe.h"

SimulatedMonitor::SimulatedMonitor(RowingSession session, Clock clock)
    : m_rower(std::move(session))
    , m_clock(std::move(clock))
{
}

uint16_t SimulatedMonitor::discover(MonitorModel model, uint16_t /*startAddress*/, uint16_t &count)
{
    count = model == MonitorModel::KV20 ? 1 : 0;
    return kMonitorOk;
}

uint16_t SimulatedMonitor::identity(
    IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    switch (field) {
    case IdentityField::FirmwareVersion:
        text = "SIM 1.0";
        break;
    case IdentityField::HardwareVersion:
        text = "SIMULATED ROWER";
        break;
    case IdentityField::SerialNumber:
        text = "SIM0000001";
        break;
    }
    return kMonitorOk;
}

uint16_t SimulatedMonitor::command(
    uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    if (!isPollCommand(elements))
        return kMonitorBadCommand;

    const std::lock_guard lock(m_mutex);
    const auto now = m_clock();
    if (!m_start)
        m_start = now;
    m_rower.advanceTo(std::chrono::duration<double>(now - *m_start).count());

    const auto frame = encodePollReply(m_rower.meters(), m_rower.pace(), m_rower.power());
    reply.assign(frame.begin(), frame.end());
    m_toggle = !m_toggle;
    m_status = static_cast<uint8_t>((m_toggle ? kCsafeFrameToggle : 0)
        | (m_rower.power() > 0 ? kCsafeStateInUse : kCsafeStateReady));
    return kMonitorOk;
}

uint8_t SimulatedMonitor::status()
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}
