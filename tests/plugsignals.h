// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PLUGSIGNALS_H
#define PLUGSIGNALS_H

#include <csignal>

// How the USB test beds are steered from outside: SIGUSR1 pulls the monitor out, SIGUSR2 plugs
// it in again, and SIGINT, SIGTERM or SIGHUP end the program. The handler only sets these flags;
// the test bed's loop reads and clears them.
extern volatile std::sig_atomic_t stopRequested;
extern volatile std::sig_atomic_t unplugRequested;
extern volatile std::sig_atomic_t plugRequested;

void installPlugSignals();

#endif // PLUGSIGNALS_H
