// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the input as a series of Rower Data notifications from a Bluetooth rower: the first byte
// of each gives its length.
#include "monitorlib/ble/ftmsrowerdata.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    FtmsRowerData merged;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        ++at;
        // An exactly sized copy, so that a read past the notification's end is caught.
        const std::vector<uint8_t> notification(data + at, data + at + length);
        at += length;
        std::string error;
        const std::optional<FtmsRowerData> decoded
            = decodeFtmsRowerData(notification.data(), notification.size(), error);
        if (decoded == std::nullopt) {
            if (error.empty())
                std::abort();
            continue;
        }
        // Even "More Data" alone takes two bytes of flags.
        if (notification.size() < 2 || !error.empty())
            std::abort();
        mergeFtmsRowerData(merged, *decoded);
        // A field the notification carried is the merged record's latest value.
        if (decoded->instantaneousPower && merged.instantaneousPower != decoded->instantaneousPower)
            std::abort();
    }
    const uint32_t meters = ftmsPollMeters(merged);
    if (meters % 10 != 0 || meters / 10 > 0xFFFFFF)
        std::abort();
    if (ftmsPollPower(merged) > 0x7FFF)
        std::abort();
    static_cast<void>(ftmsPollPace(merged));
    return 0;
}
