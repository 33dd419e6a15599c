// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REPLAYMONITOR_H
#define REPLAYMONITOR_H

#include "monitorlib/monitorbackend.h"
#include "recordedsession.h"

#include <chrono>
#include <functional>
#include <mutex>

// Plays a recorded session back: every poll command gets the next recorded reply (or the
// recorded failure, with its recorded description), no sooner after the previous answer than it
// came in the recording, and the identity reads give the recorded texts. Once the recording is
// used up, polls fail.
class ReplayMonitor : public MonitorBackend
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    // A pause longer than this in the recording is where polling stopped and started again; the
    // replay does not wait for it.
    static constexpr std::chrono::milliseconds kLongestPause { 1000 };

    explicit ReplayMonitor(RecordedSession session, Clock clock = std::chrono::steady_clock::now,
        Sleep sleep = nullptr);

    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;
    std::optional<std::string> errorText(uint16_t code) override;

private:
    std::mutex m_mutex;
    const RecordedSession m_session;
    Clock m_clock;
    Sleep m_sleep;
    std::size_t m_next = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastAnswer;
    uint8_t m_status = 0;
    const RecordedPoll *m_lastFailure = nullptr;
};

#endif // REPLAYMONITOR_H
