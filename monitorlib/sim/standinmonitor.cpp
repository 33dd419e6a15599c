// SPDX-License-Identifier: GPL-3.0-or-later
#include "standinmonitor.h"

#include "monitorlib/csafe/pollframe.h"
#include "monitorlib/monitorerrors.h"

// Answers the backend calls for a single made-up unit, leaving only the content of a poll's reply
// to the subclass. command() checks the address and the elements, then takes m_mutex and calls
// answerPoll(), which may build its reply with answerRowing(). The status byte set there is kept
// for status().
StandInMonitor::StandInMonitor(Identity identity)
    : m_identity(std::move(identity))
{
}

uint16_t StandInMonitor::discover(MonitorModel model, uint16_t /*startAddress*/, uint16_t &count)
{
    // Another model is not an error: it succeeds with a count of 0.
    count = model == MonitorModel::KV20 ? 1 : 0;
    return kMonitorOk;
}

uint16_t StandInMonitor::identity(
    IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    switch (field) {
    case IdentityField::FirmwareVersion:
        text = m_identity.firmware;
        break;
    case IdentityField::HardwareVersion:
        text = m_identity.hardware;
        break;
    case IdentityField::SerialNumber:
        text = m_identity.serialNumber;
        break;
    }
    return kMonitorOk;
}

uint16_t StandInMonitor::command(
    uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    if (!isPollCommand(elements))
        return kMonitorBadCommand;
    // The mutex is not recursive, so answerPoll() must not lock it again.
    const std::lock_guard lock(m_mutex);
    return answerPoll(reply, m_status);
}

uint8_t StandInMonitor::status()
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}

uint16_t StandInMonitor::answerRowing(
    uint32_t meters, uint16_t pace, uint16_t power, std::vector<uint32_t> &reply, uint8_t &status)
{
    const auto frame = encodePollReply(meters, pace, power);
    reply.assign(frame.begin(), frame.end());
    // The toggle starts out false, so the first answer carries the toggle bit.
    m_toggle = !m_toggle;
    status = static_cast<uint8_t>(
        (m_toggle ? kCsafeFrameToggle : 0) | (power > 0 ? kCsafeStateInUse : kCsafeStateReady));
    return kMonitorOk;
}
