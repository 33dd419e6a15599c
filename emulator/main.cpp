// SPDX-License-Identifier: GPL-3.0-or-later
// powerhold-emulator: a rowing monitor on a pseudo-terminal or a loopback TCP port, with a
// simulated rower behind it.
#include "emulatoroptions.h"
#include "monitoremulator.h"
#include "pseudoterminal.h"
#include "tcplistener.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The longest wait for bytes in one round. It also bounds how late a stop request is noticed when
// the signal lands between the loop's check and the start of the wait.
constexpr int kWaitMs = 200;
// Written by the signal handler and read by the loop, hence the type that a handler may set.
volatile std::sig_atomic_t stopRequested = 0;

// An answer held back until it is due.
struct LateAnswer
{
    Clock::time_point due;
    // Not empty: serve queues only answers that have bytes to send.
    std::vector<uint8_t> bytes;
};

// Does no more than set the flag, since little else is allowed in a signal handler; the loop in
// serve does the rest.
void requestStop(int)
{
    stopRequested = 1;
}

// Runs the emulator in one thread until a stop request (returns 0) or a transport error (returns
// 1). The result becomes the exit status.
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
    // Standard output to a pipe is buffered, so without the flush a program that started the
    // emulator would wait in vain for the address.
    std::fflush(stdout);

    MonitorEmulator monitor(std::move(session), options);
    const Clock::time_point start = Clock::now();
    const std::chrono::milliseconds delay(options.delayMs);
    // In order of arrival. The delay is the same for each answer and the clock is steady, so the
    // front is also the next one due.
    std::deque<LateAnswer> late;
    std::vector<uint8_t> bytes;
    while (!stopRequested) {
        // Answers that are due go out first; the wait for bytes ends when the next one is due.
        const Clock::time_point now = Clock::now();
        while (!late.empty() && late.front().due <= now) {
            if (!terminal.write(late.front().bytes, error)) {
                std::fprintf(stderr, "powerhold-emulator: %s\n", error.c_str());
                return 1;
            }
            late.pop_front();
        }
        // Time left is rounded up, so 0.4 ms waits 1 ms instead of spinning through waits of 0.
        // With 30 ms left the wait is 30, with 500 ms left it is 200.
        int waitMs = kWaitMs;
        if (!late.empty())
            waitMs = static_cast<int>(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(late.front().due - now).count(), 0,
                kWaitMs));
        // read appends, so bytes from the round before would otherwise be handed to the monitor
        // twice.
        bytes.clear();
        if (!terminal.read(waitMs, bytes, error)) {
            std::fprintf(stderr, "powerhold-emulator: %s\n", error.c_str());
            return 1;
        }
        // Taken after the wait, so that neither the rower's time nor the due time of an answer
        // leaves out the time spent waiting.
        const Clock::time_point arrived = Clock::now();
        const double seconds = std::chrono::duration<double>(arrived - start).count();
        for (const MonitorEmulator::Answer &answer :
            monitor.receive(bytes.data(), bytes.size(), seconds)) {
            // With a delay of 0 the answer is due at once and leaves at the top of the next round,
            // before the next wait.
            if (!answer.bytes.empty())
                late.push_back({ arrived + delay, answer.bytes });
            if (options.verbose)
                std::fprintf(stderr, "%s\n", answer.note.c_str());
        }
    }
    // Answers still in the queue are dropped.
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
        // Status 2 marks a bad command line or session file, as opposed to 1 for a failing
        // transport.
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
    // A signal leads to an ordinary return from serve, so the transport's destructor still closes
    // its descriptors.
    return serve(*options, std::move(*session));
}
