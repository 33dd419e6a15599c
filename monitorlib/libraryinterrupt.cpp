// SPDX-License-Identifier: GPL-3.0-or-later
#include "libraryinterrupt.h"

#include <atomic>

namespace {

// Trivially destroyed: a thread may still read it while the process exits.
std::atomic<bool> interruptedFlag { false };

} // namespace

bool monitorLibraryInterrupted()
{
    return interruptedFlag.load(std::memory_order_acquire);
}

void setMonitorLibraryInterrupted(bool interrupted)
{
    interruptedFlag.store(interrupted, std::memory_order_release);
}
