// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef T5ERG_H
#define T5ERG_H

#include "pollthread.h"

#include <cstdint>

class T5Logger;

// The link to the rowing monitor: brings up its libraries, discovers a KV20 or KV30, logs its
// identity, and starts and stops the thread that polls it. All calls come from the GUI thread.
class T5Erg
{
public:
    T5Erg() = default;
    T5Erg(const T5Erg &) = delete;
    T5Erg &operator=(const T5Erg &) = delete;

    // Brings up both libraries; failures only show in the log. logger must outlive this object.
    void init(bool debug, T5Logger *logger);
    // One attempt to find a monitor; once one is found it stays found.
    void discoverMonitors();
    bool monitorFound() const { return found; }
    // Starts polling if a monitor was found; returns whether one was.
    bool launchPollThread();
    // Asks the poll thread to stop without waiting; true if this call set its stop flag.
    bool killPollThread();
    // Ends the link for good, on the program's way out: cuts short any wait of the monitor
    // library, stops the poll thread and waits for it, then has the library end its own threads.
    // Nothing of the link runs afterwards, so the process may exit.
    void shutDown();

private:
    using IdentityRead = uint16_t (*)(uint16_t unit, char *text);

    void logError(uint16_t code);
    // One identity read and its log row; returns the read's error code.
    uint16_t logIdentity(IdentityRead read, const char *event, const char *format);

    uint16_t kv20Count = 0;
    uint16_t kv30Count = 0;
    bool found = false;

public:
    // The main window reads the readings and the stop flag here.
    PollThread pollThread;

private:
    bool debug = false;
    T5Logger *logger = nullptr;
};

#endif // T5ERG_H
