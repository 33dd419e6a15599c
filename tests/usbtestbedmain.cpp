// SPDX-License-Identifier: GPL-3.0-or-later
// powerhold-usb-testbed: a rowing monitor on USB for end-to-end tests, on umockdev's test bed.
// Takes powerhold-emulator's options, prints the test bed's folder and the monitor's node, then
// answers until SIGTERM or SIGINT. SIGUSR1 pulls the monitor out; SIGUSR2 plugs it in again,
// under the next node. Programs see the monitor when started with umockdev-wrapper and
// UMOCKDEV_DIR set to the printed folder.
#include "usbtestbed.h"

#include "plugsignals.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    std::string error;
    const std::optional<EmulatorOptions> options
        = parseEmulatorOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options || options->help) {
        std::fprintf(stderr, "usage: powerhold-usb-testbed [powerhold-emulator's options]\n%s",
            error.c_str());
        return 2;
    }
    std::optional<RowingSession> session = RowingSession::builtIn();
    if (!options->sessionFile.empty())
        session = RowingSession::load(options->sessionFile, error);
    if (!session) {
        std::fprintf(stderr, "powerhold-usb-testbed: session file %s, %s\n",
            options->sessionFile.c_str(), error.c_str());
        return 2;
    }

    installPlugSignals();

    UsbTestbed testbed;
    int number = 0;
    std::string node = testbed.addMonitor(number, *session, *options);
    bool attached = true;
    std::printf("%s\n%s\n", testbed.rootDir().c_str(), node.c_str());
    std::fflush(stdout);
    while (!stopRequested) {
        if (unplugRequested && attached) {
            testbed.remove(node);
            attached = false;
            std::fprintf(stderr, "unplugged %s\n", node.c_str());
        }
        unplugRequested = 0;
        if (plugRequested && !attached) {
            node = testbed.addMonitor(++number, *session, *options);
            attached = true;
            std::fprintf(stderr, "plugged in %s\n", node.c_str());
        }
        plugRequested = 0;
        ::usleep(50000);
    }
    return 0;
}
