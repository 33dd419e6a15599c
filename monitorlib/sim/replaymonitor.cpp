// SPDX-License-Identifier: GPL-3.0-or-later
#include "replaymonitor.h"

#include "monitorlib/monitorerrors.h"
#include "monitorlib/csafe/pollframe.h"

#include <thread>

namespace {

constexpr const char *kNotRecorded = "(not recorded)";

} // namespace

ReplayMonitor::ReplayMonitor(RecordedSession session, Clock clock, Sleep sleep)
    : m_session(std::move(session))
    , m_clock(std::move(clock))
    , m_sleep(sleep ? std::move(sleep) : Sleep([](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
    }))
{
}

uint16_t ReplayMonitor::discover(MonitorModel model, uint16_t /*startAddress*/, uint16_t &count)
{
    count = model == MonitorModel::KV20 ? 1 : 0;
    return kMonitorOk;
}

uint16_t ReplayMonitor::identity(
    IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    const std::optional<std::string> &recorded = field == IdentityField::FirmwareVersion
        ? m_session.firmware
        : field == IdentityField::HardwareVersion ? m_session.hardware
                                                  : m_session.serialNumber;
    text = recorded.value_or(kNotRecorded);
    return kMonitorOk;
}

uint16_t ReplayMonitor::command(
    uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    if (!isPollCommand(elements))
        return kMonitorBadCommand;

    const std::lock_guard lock(m_mutex);
    if (m_next == m_session.polls.size())
        return kMonitorRecordingEnded;
    const RecordedPoll &poll = m_session.polls[m_next];

    auto now = m_clock();
    if (m_lastAnswer) {
        const auto recordedGap = std::chrono::milliseconds(
            poll.milliseconds - m_session.polls[m_next - 1].milliseconds);
        const auto due = *m_lastAnswer + std::min(recordedGap, kLongestPause);
        if (now < due) {
            m_sleep(std::chrono::ceil<std::chrono::milliseconds>(due - now));
            now = std::max(m_clock(), due);
        }
    }
    m_lastAnswer = now;
    ++m_next;

    if (poll.error != kMonitorOk) {
        m_lastFailure = &poll;
        return poll.error;
    }
    reply.assign(poll.elements.begin(), poll.elements.end());
    m_status = poll.status;
    return kMonitorOk;
}

uint8_t ReplayMonitor::status()
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<std::string> ReplayMonitor::errorText(uint16_t code)
{
    const std::lock_guard lock(m_mutex);
    if (code == kMonitorRecordingEnded)
        return "The recorded session has no more replies after its "
            + std::to_string(m_session.polls.size()) + " polls";
    if (m_lastFailure && m_lastFailure->error == code)
        return m_lastFailure->errorText + " (replayed from line "
            + std::to_string(m_lastFailure->line) + ")";
    return std::nullopt;
}
