// SPDX-License-Identifier: GPL-3.0-or-later
#include "replaymonitor.h"

#include "monitorlib/monitorerrors.h"

#include <algorithm>
#include <thread>

namespace {

// Plays back the polls of a recorded session in order, one for each call of answerPoll(). The base
// class calls answerPoll() with m_mutex held, so it moves m_next, m_lastAnswer and m_lastFailure
// without locking, while errorText() takes the lock itself. A recorded failure uses up its poll as
// a good reply does.
constexpr const char *kNotRecorded = "(not recorded)";

} // namespace

ReplayMonitor::ReplayMonitor(RecordedSession session, Clock clock, Sleep sleep)
    : StandInMonitor({ session.firmware.value_or(kNotRecorded),
        session.hardware.value_or(kNotRecorded), session.serialNumber.value_or(kNotRecorded) })
    , m_session(std::move(session))
    , m_clock(std::move(clock))
    , m_sleep(sleep ? std::move(sleep) : Sleep([](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
    }))
{
}

uint16_t ReplayMonitor::answerPoll(std::vector<uint32_t> &reply, uint8_t &status)
{
    if (m_next == m_session.polls.size())
        return kMonitorRecordingEnded;
    const RecordedPoll &poll = m_session.polls[m_next];

    auto now = m_clock();
    if (m_lastAnswer) {
        // m_next - 1 exists here, because m_lastAnswer is first set together with the first step
        // of m_next.
        const auto recordedGap = std::chrono::milliseconds(
            poll.milliseconds - m_session.polls[m_next - 1].milliseconds);
        // With recorded times of 400 and 600 ms and the last answer at 1000, the reply is due at
        // 1200: a poll at 1150 sleeps 50 ms.
        const auto due = *m_lastAnswer + std::min(recordedGap, kLongestPause);
        if (now < due) {
            m_sleep(std::chrono::ceil<std::chrono::milliseconds>(due - now));
            // A sleep that ends early still counts as answered at the due time.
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
    status = poll.status;
    return kMonitorOk;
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
