// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FTMSROWERDATA_H
#define FTMSROWERDATA_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The readings of one Rower Data notification of the Bluetooth Fitness Machine Service, or of
// several merged: a field is set only when a notification carried it. Values are as the rower
// sent them; poll units come from the functions below.
struct FtmsRowerData
{
    std::optional<uint8_t> strokeRate; // half strokes per minute
    std::optional<uint16_t> strokeCount;
    std::optional<uint8_t> averageStrokeRate; // half strokes per minute
    std::optional<uint32_t> totalDistance; // metres, 24 bits
    std::optional<uint16_t> instantaneousPace; // seconds per 500 m; kFtmsNoPace: none
    std::optional<uint16_t> averagePace; // seconds per 500 m
    std::optional<int16_t> instantaneousPower; // watts
    std::optional<int16_t> averagePower; // watts
    std::optional<int16_t> resistanceLevel;
    std::optional<uint16_t> totalEnergy; // kcal
    std::optional<uint16_t> energyPerHour; // kcal
    std::optional<uint8_t> energyPerMinute; // kcal
    std::optional<uint8_t> heartRate; // beats per minute
    std::optional<uint8_t> metabolicEquivalent; // tenths
    std::optional<uint16_t> elapsedTime; // seconds
    std::optional<uint16_t> remainingTime; // seconds
};

constexpr uint16_t kFtmsNoPace = 0xFFFF;

// Reads one notification: little-endian flags, then the fields they announce, in order. A
// notification shorter than its flags announce is refused whole (nothing, and error says why);
// bytes after the announced fields are ignored.
std::optional<FtmsRowerData> decodeFtmsRowerData(
    const uint8_t *data, std::size_t size, std::string &error);

// Sets in into every field that update carries, so that into keeps each field's latest value.
void mergeFtmsRowerData(FtmsRowerData &into, const FtmsRowerData &update);

// The readings in the units of the poll reply: tenths of a metre, milliseconds per metre (0
// without a pace) and watts (0 for a negative power). A field never received counts as 0.
uint32_t ftmsPollMeters(const FtmsRowerData &data);
uint16_t ftmsPollPace(const FtmsRowerData &data);
uint16_t ftmsPollPower(const FtmsRowerData &data);

// The rower's speed in metres a second: from its pace, or from its power where it sends no pace
// (the usual rowing relation, watts = 2.80 / (seconds per metre)^3). 0 once it has stopped: a
// power of 0 or less, or a pace of none.
double ftmsSpeed(const FtmsRowerData &data);

#endif // FTMSROWERDATA_H
