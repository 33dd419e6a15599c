// SPDX-License-Identifier: GPL-3.0-or-later
#include "pollreply.h"

#include <algorithm>

// Turns a poll reply, one byte value per element, into readings and a log text. Readings are put
// together low byte first: 0x2C in reply[11] and 0x01 in reply[12] give a pace of 300. Nothing
// here checks the length before decoding, so the caller must.
PollReadings decodePollReply(const uint32_t *reply)
{
    PollReadings readings;
    readings.meters = reply[4] | reply[5] << 8 | reply[6] << 16 | reply[7] << 24;
    readings.pace = reply[11] | reply[12] << 8;
    readings.power = reply[16] | reply[17] << 8;
    return readings;
}

PollStatus splitStatus(quint16 statusByte)
{
    // 0x95 gives state 5 and frameStatus 1; bits 6 and 7 are dropped.
    return { statusByte & 0x0F, (statusByte >> 4) & 0x03 };
}

QString pollReplyText(
    const PollStatus &status, const PollReadings &readings, const uint32_t *reply, int length)
{
    QString text
        = QString::asprintf("State[%d] Status[%d] Meters[%d] Pace[%d] Power[%d] Raw Data [ ",
            status.state, status.frameStatus, static_cast<qint32>(readings.meters),
            static_cast<qint32>(readings.pace), static_cast<qint32>(readings.power));
    const int shown = std::clamp(length, 0, kReplyCapacity);
    for (int i = 0; i < shown; ++i)
        text += QString::asprintf("%02X ", reply[i]);
    text += QLatin1Char(']');
    return text;
}
