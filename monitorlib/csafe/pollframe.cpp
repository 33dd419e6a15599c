// SPDX-License-Identifier: GPL-3.0-or-later
#include "pollframe.h"

#include <algorithm>

namespace {

constexpr uint32_t kDistanceUnits = 0x00;
constexpr uint32_t kPaceUnits = 0x24;
constexpr uint32_t kPowerUnits = 0x58;

constexpr uint32_t byteOf(uint32_t value, int index)
{
    return (value >> (8 * index)) & 0xFF;
}

} // namespace

bool isPollCommand(const std::vector<uint32_t> &elements)
{
    return std::equal(
        elements.begin(), elements.end(), kCsafePollCommand.begin(), kCsafePollCommand.end());
}

std::array<uint32_t, kCsafePollReplyLength> encodePollReply(
    uint32_t meters, uint16_t pace, uint16_t power)
{
    // The distance block, then the pace block, then the power block, each after its command
    // byte and its length.
    return { 0x1A, 0x07, 0xA3, 0x05, byteOf(meters, 0), byteOf(meters, 1), byteOf(meters, 2),
        byteOf(meters, 3), kDistanceUnits, 0xA6, 0x03, byteOf(pace, 0), byteOf(pace, 1), kPaceUnits,
        0xB4, 0x03, byteOf(power, 0), byteOf(power, 1), kPowerUnits };
}
