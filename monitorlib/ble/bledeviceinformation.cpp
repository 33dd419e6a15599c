// SPDX-License-Identifier: GPL-3.0-or-later
#include "bledeviceinformation.h"

#include <initializer_list>

namespace {

// A string with something in it besides blanks; rowers pad theirs.
bool hasText(const std::string &text)
{
    // Only tests for text: a padded string that passes is handed on with its blanks still in it.
    return text.find_first_not_of(" \t") != std::string::npos;
}

// An absent string and a blank one count alike, and a true result means the optional may be
// dereferenced.
bool hasText(const std::optional<std::string> &text)
{
    return text && hasText(*text);
}

// The order of the list is the order of preference. It holds pointers, so only the string that is
// chosen gets copied.
std::optional<std::string> firstWithText(
    std::initializer_list<const std::optional<std::string> *> candidates)
{
    for (const std::optional<std::string> *candidate : candidates) {
        if (hasText(*candidate))
            return *candidate;
    }
    return std::nullopt;
}

std::string nameAndAddress(const BleDeviceInformation &device)
{
    if (!hasText(device.advertisedName))
        return device.address;
    return device.advertisedName + " (" + device.address + ")";
}

std::optional<std::string> makerAndModel(const BleDeviceInformation &device)
{
    const bool maker = hasText(device.manufacturerName);
    const bool model = hasText(device.modelNumber);
    if (!maker && !model)
        return std::nullopt;
    if (!maker)
        return device.modelNumber;
    if (!model)
        return device.manufacturerName;
    // Both optionals hold text here, since the returns above took the cases where either lacks it.
    return *device.manufacturerName + " " + *device.modelNumber;
}

} // namespace

std::string bleIdentityText(const BleDeviceInformation &device, IdentityField field)
{
    std::optional<std::string> text;
    switch (field) {
    case IdentityField::FirmwareVersion:
        text = firstWithText(
            { &device.firmwareRevision, &device.softwareRevision, &device.modelNumber });
        break;
    case IdentityField::HardwareVersion:
        // makerAndModel may come back empty too; the last return covers that.
        text = hasText(device.hardwareRevision) ? device.hardwareRevision : makerAndModel(device);
        break;
    case IdentityField::SerialNumber:
        text = hasText(device.serialNumber) ? device.serialNumber : device.address;
        break;
    }
    // Reached without text when the field's whole chain had none, or for a field outside the
    // switch; without an advertised name this gives the bare address.
    return hasText(text) ? *text : nameAndAddress(device);
}
