// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLEDEVICEINFORMATION_H
#define BLEDEVICEINFORMATION_H

#include "monitorlib/monitorbackend.h"

#include <optional>
#include <string>

// What a Bluetooth rower says of itself: its address, the name it advertises and the strings of
// its Device Information, each of which the standard leaves optional.
struct BleDeviceInformation
{
    std::string address;
    std::string advertisedName;
    std::optional<std::string> firmwareRevision; // 0x2A26
    std::optional<std::string> hardwareRevision; // 0x2A27
    std::optional<std::string> serialNumber; // 0x2A25
    std::optional<std::string> softwareRevision; // 0x2A28
    std::optional<std::string> modelNumber; // 0x2A24
    std::optional<std::string> manufacturerName; // 0x2A29
};

// The text of an identity field: the rower's own string for it, or where it has none (or an
// empty one), the best it has in its place. Firmware: the software revision, else the model
// number. Hardware: the manufacturer's name and the model number. Serial number: the address.
// Last of all, the advertised name with the address.
std::string bleIdentityText(const BleDeviceInformation &device, IdentityField field);

#endif // BLEDEVICEINFORMATION_H
