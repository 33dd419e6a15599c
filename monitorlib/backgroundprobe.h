// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BACKGROUNDPROBE_H
#define BACKGROUNDPROBE_H

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What one look for monitors found: a monitor library code, how many monitors answered, and
// why none did when none did.
struct ProbeOutcome
{
    uint16_t result = 0;
    uint16_t count = 0;
    std::string detail;
};

// Looks for monitors on a thread of its own, so that discovery never keeps its caller (the GUI
// thread) waiting on a monitor that is silent or slow to answer. Each call of latest() starts a
// look unless one is under way, waits a short grace for the look it started, and answers with
// what the last finished look found. Other talks with the monitor that the caller may not wait
// for run there too, one at a time with the looks. The thread starts with the first look or
// task and ends with the object, which waits for a look under way.
class BackgroundProbe
{
public:
    using Probe = std::function<ProbeOutcome()>;

    BackgroundProbe(Probe probe, std::chrono::milliseconds grace);
    ~BackgroundProbe();
    BackgroundProbe(const BackgroundProbe &) = delete;
    BackgroundProbe &operator=(const BackgroundProbe &) = delete;

    // The outcome of the last finished look; nothing while the first is still under way. A
    // monitor found is reported once, and then no look starts: the caller talks to it at once,
    // and an older success says nothing about the monitor now.
    std::optional<ProbeOutcome> latest();
    // Runs task on the probe's thread, after a look under way, and waits at most wait for it
    // to end. False when it has not ended by then: it still runs, unless the probe stops first.
    bool runWithin(std::function<void()> task, std::chrono::milliseconds wait);
    // Waits for a look or task under way and ends the thread; latest() starts no more looks,
    // and tasks not yet begun are dropped.
    void stop();

private:
    // With m_mutex held.
    void startThread();
    void run();

    const Probe m_probe;
    const std::chrono::milliseconds m_grace;

    std::mutex m_mutex;
    std::condition_variable m_wake; // a look is asked for, or the thread is to end
    std::condition_variable m_done; // a look has ended
    bool m_requested = false;
    bool m_running = false; // a look is asked for or under way
    bool m_stopping = false;
    std::optional<ProbeOutcome> m_latest;
    bool m_reported = false; // m_latest has been answered already
    std::deque<std::function<void()>> m_tasks;
    uint64_t m_tasksQueued = 0;
    uint64_t m_tasksDone = 0; // tasks end in the order they were queued
    // A QThread, so that the serial port the look opens there finds the thread it expects.
    std::unique_ptr<QThread> m_thread;
};

#endif // BACKGROUNDPROBE_H
