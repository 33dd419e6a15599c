// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDID_H
#define HIDID_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What powerhold-hid-id needs to tell udev whether a hidraw node is a rowing monitor.

// The sysfs folder of the hidraw device to look at: the one named on the command line, else
// /sys followed by DEVPATH (udev sets it for the programs that its rules run). Empty when
// neither is given.
std::string hidrawSysfsFolder(const std::vector<std::string> &arguments, const char *devpath);

// The report descriptor that the kernel keeps beside the hidraw device, in
// FOLDER/device/report_descriptor; no value, with the system's reason in error, when it cannot
// be read.
std::optional<std::vector<uint8_t>> readReportDescriptor(
    const std::string &sysfsFolder, std::string &error);

// The properties udev imports for a device with this descriptor: the rowing-monitor mark for a
// descriptor that USB discovery takes, nothing for any other.
std::string hidIdProperties(const std::vector<uint8_t> &descriptor);

#endif // HIDID_H
