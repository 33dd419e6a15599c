// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef POLLFRAME_H
#define POLLFRAME_H

#include <array>
#include <cstdint>
#include <vector>

// The one CSAFE exchange the program makes: a request for distance, pace and power, and the
// monitor's 19-element answer to it.
constexpr std::array<uint32_t, 5> kCsafePollCommand = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
constexpr std::size_t kCsafePollReplyLength = 19;

// CSAFE status byte: machine state in bits 0 to 3, previous-frame status in bits 4 and 5, the
// frame toggle in bit 7.
constexpr uint8_t kCsafeStateReady = 0x01;
constexpr uint8_t kCsafeStateInUse = 0x05;
constexpr uint8_t kCsafeFrameToggle = 0x80;

bool isPollCommand(const std::vector<uint32_t> &elements);

// meters in tenths of a metre, pace in milliseconds per metre, power in watts; least significant
// byte first.
std::array<uint32_t, kCsafePollReplyLength> encodePollReply(
    uint32_t meters, uint16_t pace, uint16_t power);

#endif // POLLFRAME_H
