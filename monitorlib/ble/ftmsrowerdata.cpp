// SPDX-License-Identifier: GPL-3.0-or-later
#include "ftmsrowerdata.h"

#include <algorithm>
#include <cmath>

namespace {

// The fields' sizes in the order they follow the flags. The first group is present when its
// flag ("More Data") is clear, every other one when its flag is set.
struct FieldGroup
{
    int bit;
    bool presentWhenClear;
    // Must equal what readGroup() consumes for this bit; the length check relies on it to keep the
    // cursor inside the notification.
    std::size_t bytes;
};

// The order matters as much as the sizes: fields carry no tags, so a group out of place would
// shift every field after it.
constexpr FieldGroup kFieldGroups[] = {
    { 0, true, 3 }, // stroke rate, stroke count
    { 1, false, 1 }, // average stroke rate
    { 2, false, 3 }, // total distance
    { 3, false, 2 }, // instantaneous pace
    { 4, false, 2 }, // average pace
    { 5, false, 2 }, // instantaneous power
    { 6, false, 2 }, // average power
    { 7, false, 2 }, // resistance level
    { 8, false, 5 }, // total energy, energy per hour, energy per minute
    { 9, false, 1 }, // heart rate
    { 10, false, 1 }, // metabolic equivalent
    { 11, false, 2 }, // elapsed time
    { 12, false, 2 }, // remaining time
};

constexpr std::size_t kFlagsSize = 2;

// With flags 0x0000 only group 0 is present, since its clear bit means present; with 0x0001 none
// is. With 0x0004 groups 0 and 2 are.
bool groupPresent(uint16_t flags, const FieldGroup &group)
{
    const bool set = (flags >> group.bit) & 1U;
    return set != group.presentWhenClear;
}

// Reads little-endian values one after the other; the caller has checked the length.
class FieldCursor
{
public:
    explicit FieldCursor(const uint8_t *data)
        : m_data(data)
    {
    }

    // Takes up to four bytes and moves past them. The bytes 0x2C 0x01 give 0x2C + (0x01 << 8) =
    // 300. Each byte is widened before the shift so that its high bits survive.
    uint32_t unsignedValue(std::size_t bytes)
    {
        uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(m_data[i]) << (8 * i);
        m_data += bytes;
        return value;
    }
    uint8_t u8() { return static_cast<uint8_t>(unsignedValue(1)); }
    uint16_t u16() { return static_cast<uint16_t>(unsignedValue(2)); }
    uint32_t u24() { return unsignedValue(3); }
    // Reinterprets the 16 bits as two's complement, so 0xFFFF becomes -1.
    int16_t s16() { return static_cast<int16_t>(u16()); }

private:
    const uint8_t *m_data;
};

// Every case reads its whole group, even where a field matters to nobody, because the next group
// starts where the cursor stops. Within a group the statement order is the byte order.
void readGroup(int bit, FieldCursor &cursor, FtmsRowerData &out)
{
    switch (bit) {
    case 0:
        out.strokeRate = cursor.u8();
        out.strokeCount = cursor.u16();
        break;
    case 1:
        out.averageStrokeRate = cursor.u8();
        break;
    case 2:
        out.totalDistance = cursor.u24();
        break;
    case 3:
        out.instantaneousPace = cursor.u16();
        break;
    case 4:
        out.averagePace = cursor.u16();
        break;
    case 5:
        out.instantaneousPower = cursor.s16();
        break;
    case 6:
        out.averagePower = cursor.s16();
        break;
    case 7:
        out.resistanceLevel = cursor.s16();
        break;
    case 8:
        out.totalEnergy = cursor.u16();
        out.energyPerHour = cursor.u16();
        out.energyPerMinute = cursor.u8();
        break;
    case 9:
        out.heartRate = cursor.u8();
        break;
    case 10:
        out.metabolicEquivalent = cursor.u8();
        break;
    case 11:
        out.elapsedTime = cursor.u16();
        break;
    case 12:
        out.remainingTime = cursor.u16();
        break;
    }
}

// An absent field leaves the older value standing, which is how readings spread over several
// notifications come together.
template <typename T> void takeLatest(std::optional<T> &into, const std::optional<T> &update)
{
    if (update)
        into = update;
}

} // namespace

std::optional<FtmsRowerData> decodeFtmsRowerData(
    const uint8_t *data, std::size_t size, std::string &error)
{
    if (size < kFlagsSize) {
        error = "a Rower Data notification of " + std::to_string(size)
            + " bytes has no room for its flags";
        return std::nullopt;
    }
    const uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
    // Adds up the length before any field is read, as FieldCursor checks no bounds. Flags 0x002C
    // announce groups 0, 2, 3 and 5: 2 + 3 + 3 + 2 + 2 = 12 bytes, so 11 bytes are refused. Flag
    // bits above 12 add nothing, and whatever they stand for is left unread.
    std::size_t announced = kFlagsSize;
    for (const FieldGroup &group : kFieldGroups) {
        if (groupPresent(flags, group))
            announced += group.bytes;
    }
    if (size < announced) {
        error = "a Rower Data notification of " + std::to_string(size)
            + " bytes is shorter than the " + std::to_string(announced)
            + " that its flags announce";
        return std::nullopt;
    }
    FtmsRowerData out;
    FieldCursor cursor(data + kFlagsSize);
    // The same table and the same test as in the count above, so the bytes read are exactly the
    // bytes checked.
    for (const FieldGroup &group : kFieldGroups) {
        if (groupPresent(flags, group))
            readGroup(group.bit, cursor, out);
    }
    return out;
}

// Works field by field, so a field added to FtmsRowerData needs its own line here, or its value
// never reaches the merged readings.
void mergeFtmsRowerData(FtmsRowerData &into, const FtmsRowerData &update)
{
    takeLatest(into.strokeRate, update.strokeRate);
    takeLatest(into.strokeCount, update.strokeCount);
    takeLatest(into.averageStrokeRate, update.averageStrokeRate);
    takeLatest(into.totalDistance, update.totalDistance);
    takeLatest(into.instantaneousPace, update.instantaneousPace);
    takeLatest(into.averagePace, update.averagePace);
    takeLatest(into.instantaneousPower, update.instantaneousPower);
    takeLatest(into.averagePower, update.averagePower);
    takeLatest(into.resistanceLevel, update.resistanceLevel);
    takeLatest(into.totalEnergy, update.totalEnergy);
    takeLatest(into.energyPerHour, update.energyPerHour);
    takeLatest(into.energyPerMinute, update.energyPerMinute);
    takeLatest(into.heartRate, update.heartRate);
    takeLatest(into.metabolicEquivalent, update.metabolicEquivalent);
    takeLatest(into.elapsedTime, update.elapsedTime);
    takeLatest(into.remainingTime, update.remainingTime);
}

uint32_t ftmsPollMeters(const FtmsRowerData &data)
{
    // The largest 24-bit distance, 16777215 m, gives 167772150 tenths, which fits in 32 bits.
    return data.totalDistance.value_or(0) * 10;
}

uint16_t ftmsPollPace(const FtmsRowerData &data)
{
    const uint16_t secondsPer500m = data.instantaneousPace.value_or(kFtmsNoPace);
    // Has to come before the scaling, which would otherwise turn the marker for no pace into the
    // slowest pace.
    if (secondsPer500m == kFtmsNoPace)
        return 0;
    // Seconds per 500 m to milliseconds per metre: times 1000 / 500. A pace slower than the reply
    // can hold (over 9 hours per 500 m) stays at its largest value.
    return static_cast<uint16_t>(std::min<uint32_t>(secondsPer500m * 2U, 0xFFFF));
}

uint16_t ftmsPollPower(const FtmsRowerData &data)
{
    // Clamped while still signed: a power of -1 cast directly would become 65535 W.
    return static_cast<uint16_t>(std::max<int16_t>(data.instantaneousPower.value_or(0), 0));
}

double ftmsSpeed(const FtmsRowerData &data)
{
    constexpr double kWattsPerCubedSpeed = 2.80;
    constexpr double kPaceMetres = 500.0;
    // Power is asked first because the merged readings may still hold a pace from before the rower
    // stopped.
    if (data.instantaneousPower && *data.instantaneousPower <= 0)
        return 0;
    if (data.instantaneousPace) {
        const uint16_t secondsPer500m = *data.instantaneousPace;
        // A pace of 0 would divide by zero, so it counts as standing still. A pace of 125 s gives
        // 500 / 125 = 4 m/s.
        return secondsPer500m == 0 || secondsPer500m == kFtmsNoPace ? 0
                                                                    : kPaceMetres / secondsPer500m;
    }
    // The power is above 0 here. 350 W gives the cube root of 350 / 2.80 = 125, which is 5 m/s.
    if (data.instantaneousPower)
        return std::cbrt(*data.instantaneousPower / kWattsPerCubedSpeed);
    return 0;
}
