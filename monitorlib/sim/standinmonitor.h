// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STANDINMONITOR_H
#define STANDINMONITOR_H

#include "monitorlib/monitorbackend.h"

#include <chrono>
#include <functional>
#include <mutex>

// What the monitors that stand in for a KV20 without hardware share: one unit at address 0, three
// fixed identity texts, and answers to the poll command alone. Where a poll's answer comes from
// (a session, the player's hand, a recording) is the subclass's; answers are serialised here.
class StandInMonitor : public MonitorBackend
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The texts of the identity reads.
    struct Identity
    {
        std::string firmware;
        std::string hardware;
        std::string serialNumber;
    };

    explicit StandInMonitor(Identity identity);

    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;

protected:
    // Answers a poll with m_mutex held: fills reply and, on success, may set the status byte
    // that status() gives until the next answer.
    virtual uint16_t answerPoll(std::vector<uint32_t> &reply, uint8_t &status) = 0;

    // The answer of a monitor whose rower shows these readings (tenths of a metre, seconds per
    // metre times 1000, watts): in use while there is power, ready without it, the frame toggle
    // flipping on every answer.
    uint16_t answerRowing(uint32_t meters, uint16_t pace, uint16_t power,
        std::vector<uint32_t> &reply, uint8_t &status);

    // Held while a poll is answered; a subclass takes it too where it changes what polls read.
    mutable std::mutex m_mutex;

private:
    const Identity m_identity;
    uint8_t m_status = 0;
    bool m_toggle = false;
};

#endif // STANDINMONITOR_H
