// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef POLLTHREAD_H
#define POLLTHREAD_H

#include <QThread>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

class T5Logger;

// Polls the monitor for distance, pace and power every 500 ms and keeps the latest readings for
// the GUI thread, until asked to stop or until a command fails.
class PollThread : public QThread
{
    Q_OBJECT

public:
    PollThread();
    // Stops the thread as stop() does.
    ~PollThread() override;

    // The latest readings, 0 until the first good reply; callable from any thread.
    quint32 pace() const { return currentPace.load(std::memory_order_relaxed); }
    quint32 power() const { return currentPower.load(std::memory_order_relaxed); }
    quint32 meters() const { return currentMeters.load(std::memory_order_relaxed); }

    // How many good replies the thread has stored since construction: a reading is newer than
    // another when this count has moved, even if its value is the same.
    quint32 replyCount() const { return replies.load(std::memory_order_acquire); }

    // Set from construction until the thread is launched, and again once it was asked to stop
    // or a command failed; it stays set after the thread has ended.
    bool isStopped() const { return stopped.load(std::memory_order_relaxed); }
    // Set when the last run ended, or is ending, on a failed command; cleared by launch.
    bool hasFailed() const { return failed.load(std::memory_order_relaxed); }
    // Asks the running thread to end after its current command, cutting its sleep short (the
    // sleep after a failed command too); true if this call set the flag.
    bool requestStop();
    // Asks the thread to stop and waits until it has ended: at most one command, since the
    // request cuts its sleep short. The one way a run is ended and joined, by launch, the
    // destructor and the program's way out alike.
    void stop();

    // Starts polling, with rows going to log when it is not null. A previous run still finishing
    // its last pass is asked to stop, which cuts its sleep short, and waited for (at most one
    // command), since starting a running thread does nothing. The flags are cleared here, before
    // the thread starts, so that a stop request made at once afterwards is not lost.
    void launch(T5Logger *log = nullptr);

    // Called by the GUI on each of its ticks, which come once per poll interval: the thread
    // times its commands so that their replies land just before a tick. Any thread.
    void noteTick();

    // The time from one pass to the next (and between the ticks); a test seam, to be set while
    // the thread is not running.
    void setPollInterval(std::chrono::milliseconds interval);

protected:
    void run() override;

private:
    // launch is the way to start the thread: it clears the flags that run relies on.
    using QThread::start;

    void poll(const std::array<uint32_t, 5> &command);
    std::optional<std::chrono::steady_clock::time_point> lastTick() const;
    void sleepFor(std::chrono::milliseconds pause);

    std::atomic<quint32> currentPace { 0 };
    std::atomic<quint32> currentPower { 0 };
    std::atomic<quint32> currentMeters { 0 };
    std::atomic<quint32> replies { 0 };
    std::atomic<bool> stopped { true };
    // Set by a stop request only: a failed command sets `stopped` but still sleeps out its pass.
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> failed { false };
    // When the GUI last ticked, on the steady clock; 0 until it has.
    std::atomic<std::chrono::steady_clock::rep> tickTime { 0 };
    bool debug = false;
    T5Logger *logger = nullptr;

    // Stored by run as its last step and loaded after wait(): the wait synchronises through
    // Qt's own primitives, which a race checker cannot see, and this makes the end of run
    // visible to it before the object goes away or the next run's settings are written.
    std::atomic<bool> runReturned { false };
    std::chrono::milliseconds pollInterval { 500 };
    // The sleep between two passes waits on these, so that a stop request wakes it.
    std::mutex sleepMutex;
    std::condition_variable sleepEnd;
};

#endif // POLLTHREAD_H
