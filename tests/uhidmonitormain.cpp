// SPDX-License-Identifier: GPL-3.0-or-later
// powerhold-uhid-monitor: a rowing monitor on USB for tests under a real kernel, made through
// uhid (root only). Takes powerhold-emulator's options, prints the monitor's hidraw node, then
// answers until SIGTERM or SIGINT. SIGUSR1 pulls the monitor out; SIGUSR2 plugs it in again,
// under the node the kernel gives it then. With --keyboard it plays a keyboard instead, which
// answers nothing.
#include "uhiddevice.h"

#include "plugsignals.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool keyboard = !arguments.empty() && arguments.front() == "--keyboard";
    if (keyboard)
        arguments.erase(arguments.begin());
    std::string error;
    const std::optional<EmulatorOptions> options = parseEmulatorOptions(arguments, error);
    if (!options || options->help) {
        std::fprintf(stderr,
            "usage: powerhold-uhid-monitor [--keyboard] [powerhold-emulator's options]\n%s",
            error.c_str());
        return 2;
    }
    std::optional<RowingSession> session = RowingSession::builtIn();
    if (!options->sessionFile.empty())
        session = RowingSession::load(options->sessionFile, error);
    if (!session) {
        std::fprintf(stderr, "powerhold-uhid-monitor: session file %s, %s\n",
            options->sessionFile.c_str(), error.c_str());
        return 2;
    }

    installPlugSignals();

    int number = 0;
    auto plugIn = [&]() {
        return keyboard ? UhidDevice::createKeyboard(number++, error)
                        : UhidDevice::createMonitor(number++, *session, *options, error);
    };
    std::unique_ptr<UhidDevice> device = plugIn();
    if (!device) {
        std::fprintf(stderr, "powerhold-uhid-monitor: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", device->node().c_str());
    std::fflush(stdout);
    while (!stopRequested) {
        if (unplugRequested && device) {
            const std::string node = device->node();
            device.reset();
            std::fprintf(stderr, "unplugged %s\n", node.c_str());
        }
        unplugRequested = 0;
        if (plugRequested && !device) {
            device = plugIn();
            if (!device) {
                std::fprintf(stderr, "powerhold-uhid-monitor: %s\n", error.c_str());
                return 1;
            }
            std::fprintf(stderr, "plugged in %s\n", device->node().c_str());
        }
        plugRequested = 0;
        ::usleep(50000);
    }
    return 0;
}
