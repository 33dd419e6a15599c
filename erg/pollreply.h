// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef POLLREPLY_H
#define POLLREPLY_H

#include <QString>

#include <array>
#include <cstdint>

// The CSAFE poll for distance, pace and power: the command, and the reading of its reply.
constexpr std::array<uint32_t, 5> kPollCommand = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
constexpr int kPollReplyLength = 19;
constexpr int kReplyCapacity = 64;

struct PollReadings
{
    quint32 meters = 0; // tenths of a metre
    quint32 pace = 0; // milliseconds per metre
    quint32 power = 0; // watts
};

struct PollStatus
{
    int state = 0; // bits 0 to 3 of the status byte
    int frameStatus = 0; // bits 4 and 5: how the monitor took the previous frame
};

// reply holds the kPollReplyLength elements of a good reply.
PollReadings decodePollReply(const uint32_t *reply);

PollStatus splitStatus(quint16 statusByte);

// The raw data text of a reply's log row: status, readings, then every element received in
// hexadecimal (at most kReplyCapacity of them).
QString pollReplyText(
    const PollStatus &status, const PollReadings &readings, const uint32_t *reply, int length);

#endif // POLLREPLY_H
