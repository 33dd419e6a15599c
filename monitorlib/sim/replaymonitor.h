// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REPLAYMONITOR_H
#define REPLAYMONITOR_H

#include "recordedsession.h"
#include "standinmonitor.h"

// Plays a recorded session back: every poll command gets the next recorded reply (or the
// recorded failure, with its recorded description), no sooner after the previous answer than it
// came in the recording, and the identity reads give the recorded texts. Once the recording is
// used up, polls fail.
class ReplayMonitor : public StandInMonitor
{
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    // A pause longer than this in the recording is where polling stopped and started again; the
    // replay does not wait for it.
    static constexpr std::chrono::milliseconds kLongestPause { 1000 };

    explicit ReplayMonitor(RecordedSession session, Clock clock = std::chrono::steady_clock::now,
        Sleep sleep = nullptr);

    std::optional<std::string> errorText(uint16_t code) override;

private:
    uint16_t answerPoll(std::vector<uint32_t> &reply, uint8_t &status) override;

    const RecordedSession m_session;
    Clock m_clock;
    Sleep m_sleep;
    std::size_t m_next = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastAnswer;
    const RecordedPoll *m_lastFailure = nullptr;
};

#endif // REPLAYMONITOR_H
