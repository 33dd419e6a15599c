// SPDX-License-Identifier: GPL-3.0-or-later
// powerhold-emulator: a rowing monitor on a pseudo-terminal or a loopback TCP port, with a
// simulated rower behind it.
#include "emulatoroptions.h"
#include "monitoremulator.h"
#include "pseudoterminal.h"
#include "tcplistener.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

constexpr int kWaitMs = 200;
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

int serve(const EmulatorOptions &options, RowingSession session)
{
    std::unique_ptr<EmulatorTransport> transport;
    if (options.tcpPort >= 0)
        transport = std::make_unique<TcpListener>(options.tcpPort);
    else
        transport = std::make_unique<PseudoTerminal>();
    EmulatorTransport &terminal = *transport;
    std::string error;
    if (!terminal.open(error)) {
        std::fprintf(stderr, "powerhold-emulator: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", terminal.address().c_str());
    std::fflush(stdout);

    MonitorEmulator monitor(std::move(session), options);
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> bytes;
    while (!stopRequested) {
        bytes.clear();
        if (!terminal.read(kWaitMs, bytes, error)) {
            std::fprintf(stderr, "powerhold-emulator: %s\n", error.c_str());
            return 1;
        }
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const MonitorEmulator::Answer &answer :
            monitor.receive(bytes.data(), bytes.size(), seconds)) {
            if (!answer.bytes.empty() && !terminal.write(answer.bytes, error)) {
                std::fprintf(stderr, "powerhold-emulator: %s\n", error.c_str());
                return 1;
            }
            if (options.verbose)
                std::fprintf(stderr, "%s\n", answer.note.c_str());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    std::string error;
    const std::optional<EmulatorOptions> options
        = parseEmulatorOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "powerhold-emulator: %s\n\n%s", error.c_str(), kEmulatorUsage);
        return 2;
    }
    if (options->help) {
        std::printf("%s", kEmulatorUsage);
        return 0;
    }
    std::optional<RowingSession> session = RowingSession::builtIn();
    if (!options->sessionFile.empty()) {
        session = RowingSession::load(options->sessionFile, error);
        if (!session) {
            std::fprintf(stderr, "powerhold-emulator: session file %s, %s\n",
                options->sessionFile.c_str(), error.c_str());
            return 2;
        }
    }

    // Without SA_RESTART, so that the wait for bytes ends at once.
    struct sigaction action
    {
    };
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction(signal, &action, nullptr);
    return serve(*options, std::move(*session));
}
