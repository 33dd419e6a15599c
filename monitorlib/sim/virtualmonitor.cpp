// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualmonitor.h"

#include "monitorlib/monitorerrors.h"
#include "monitorlib/csafe/pollframe.h"
#include "simulatedrower.h"

double virtualErgWatts(int percent)
{
    return kVirtualErgFullScaleWatts * percent / 100;
}

VirtualMonitor::VirtualMonitor(Clock clock)
    : m_clock(std::move(clock))
{
}

void VirtualMonitor::setPower(double watts)
{
    const std::lock_guard lock(m_mutex);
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
    if (pace > 0)
        m_metres += std::chrono::duration<double>(now - *m_counted).count() / pace;
    m_counted = now;
}

uint16_t VirtualMonitor::discover(MonitorModel model, uint16_t /*startAddress*/, uint16_t &count)
{
    count = model == MonitorModel::KV20 ? 1 : 0;
    return kMonitorOk;
}

uint16_t VirtualMonitor::identity(
    IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    switch (field) {
    case IdentityField::FirmwareVersion:
        text = "VIRTUAL 1.0";
        break;
    case IdentityField::HardwareVersion:
        text = "VIRTUAL ERG";
        break;
    case IdentityField::SerialNumber:
        text = "VERG0000001";
        break;
    }
    return kMonitorOk;
}

uint16_t VirtualMonitor::command(
    uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    if (!isPollCommand(elements))
        return kMonitorBadCommand;

    const std::lock_guard lock(m_mutex);
    advance(m_clock());
    const auto frame
        = encodePollReply(metersReading(m_metres), paceReading(m_watts), powerReading(m_watts));
    reply.assign(frame.begin(), frame.end());
    m_toggle = !m_toggle;
    m_status = static_cast<uint8_t>((m_toggle ? kCsafeFrameToggle : 0)
        | (powerReading(m_watts) > 0 ? kCsafeStateInUse : kCsafeStateReady));
    return kMonitorOk;
}

uint8_t VirtualMonitor::status()
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}
