// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidid.h"

#include "monitorlib/usb/hiddescriptor.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The kernel keeps at most this many bytes of a report descriptor.
constexpr std::size_t kMostDescriptorBytes = 4096;

} // namespace

std::string hidrawSysfsFolder(const std::vector<std::string> &arguments, const char *devpath)
{
    // A named folder wins over DEVPATH. Any further arguments are ignored here; main refuses them.
    if (!arguments.empty())
        return arguments.front();
    // DEVPATH begins with a slash, so /devices/x becomes /sys/devices/x. A null pointer, as getenv
    // gives for an unset variable, counts the same as an empty value.
    if (devpath && *devpath)
        return std::string("/sys") + devpath;
    return {};
}

std::optional<std::vector<uint8_t>> readReportDescriptor(
    const std::string &sysfsFolder, std::string &error)
{
    const std::string path = sysfsFolder + "/device/report_descriptor";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> descriptor;
    descriptor.reserve(kMostDescriptorBytes);
    std::istreambuf_iterator<char> byte(file), end;
    // A longer file is cut at the limit, not refused, and an empty one gives an empty descriptor,
    // not an error.
    for (; byte != end && descriptor.size() < kMostDescriptorBytes; ++byte)
        descriptor.push_back(static_cast<uint8_t>(*byte));
    if (file.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return descriptor;
}

std::string hidIdProperties(const std::vector<uint8_t> &descriptor)
{
    // The line break ends the KEY=value line that udev imports.
    return isMonitorDescriptor(descriptor) ? "ID_POWERHOLD_ROWING_MONITOR=1\n" : std::string();
}
