// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugsignals.h"

#include <initializer_list>

// Turns five signals into flags through one shared handler; installPlugSignals must run before any
// of them arrives, since their default action ends the process.
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t unplugRequested = 0;
volatile std::sig_atomic_t plugRequested = 0;

namespace {

void onSignal(int signal)
{
    if (signal == SIGUSR1)
        unplugRequested = 1;
    else if (signal == SIGUSR2)
        plugRequested = 1;
    else
        stopRequested = 1;
}

} // namespace

void installPlugSignals()
{
    // Zeroed, so sa_flags lacks SA_RESTART and a signal can cut a blocking sleep short with EINTR.
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2 })
        sigaction(signal, &action, nullptr);
}
