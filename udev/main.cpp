// SPDX-License-Identifier: GPL-3.0-or-later
// powerhold-hid-id: run by udev for each hidraw device. Reads the device's report descriptor
// and prints ID_POWERHOLD_ROWING_MONITOR=1 when it is a rowing monitor that Powerhold would take,
// nothing for any other HID device; udev's rule then lets the user at the seat open it.
#include "hidid.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string folder = hidrawSysfsFolder(arguments, std::getenv("DEVPATH"));
    if (arguments.size() > 1 || folder.empty() || folder.front() == '-') {
        std::fputs("usage: powerhold-hid-id [SYSFS_FOLDER]\n"
                   "Prints ID_POWERHOLD_ROWING_MONITOR=1 when the hidraw device in SYSFS_FOLDER\n"
                   "(without it: /sys$DEVPATH) is a rowing monitor.\n",
            stderr);
        return 2;
    }
    std::string error;
    const auto descriptor = readReportDescriptor(folder, error);
    if (!descriptor) {
        std::fprintf(stderr, "powerhold-hid-id: %s\n", error.c_str());
        return 1;
    }
    return std::fputs(hidIdProperties(*descriptor).c_str(), stdout) < 0 ? 1 : 0;
}
