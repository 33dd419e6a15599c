// SPDX-License-Identifier: GPL-3.0-or-later
#include "pollthread.h"

#include "log/t5logger.h"
#include "monitorapi.h"
#include "monitorerror.h"
#include "pollreply.h"
#include "pollschedule.h"

#include <algorithm>

// Sends one command per pass, times its answer and sleeps until the start that nextPollPass gives
// for the next one. poll() stores the readings in atomics, which other threads read through the
// getters. The stopped flag ends the loop, while stopRequested cuts the sleep short. The logger,
// debug and pollInterval fields are plain ones that the running thread reads, so they may change
// only between runs.
PollThread::PollThread() = default;

PollThread::~PollThread()
{
    stop();
}

void PollThread::stop()
{
    requestStop();
    // Returns at once when no run is under way, so stop() also works before the first launch.
    wait();
    static_cast<void>(runReturned.load(std::memory_order_acquire));
}

void PollThread::launch(T5Logger *log)
{
    // The earlier run must have ended before the lines below: it still reads debug and logger, and
    // could set the flags again after they were cleared.
    stop();
    debug = log != nullptr;
    logger = log;
    failed.store(false, std::memory_order_relaxed);
    stopRequested.store(false, std::memory_order_relaxed);
    stopped.store(false, std::memory_order_relaxed);
    start();
}

void PollThread::setPollInterval(std::chrono::milliseconds interval)
{
    pollInterval = interval;
}

void PollThread::noteTick()
{
    tickTime.store(PollClock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

std::optional<PollClock::time_point> PollThread::lastTick() const
{
    const PollClock::rep ticked = tickTime.load(std::memory_order_relaxed);
    if (ticked == 0)
        return std::nullopt;
    return PollClock::time_point(PollClock::duration(ticked));
}

bool PollThread::requestStop()
{
    // The exchange lets only one caller see true; after a failed command the flag is already set,
    // so the result is false.
    const bool setNow = !stopped.exchange(true, std::memory_order_relaxed);
    // Set under the lock, so that the sleeper tests it either before its wait (and does not
    // wait) or after this wake-up: the wake-up is not lost.
    {
        const std::lock_guard lock(sleepMutex);
        stopRequested.store(true, std::memory_order_relaxed);
    }
    sleepEnd.notify_all();
    return setNow;
}

void PollThread::sleepFor(std::chrono::milliseconds pause)
{
    std::unique_lock lock(sleepMutex);
    // The predicate sends a spurious wake-up back to waiting, and ends the wait at once if the
    // request came first.
    sleepEnd.wait_for(
        lock, pause, [this] { return stopRequested.load(std::memory_order_relaxed); });
}

void PollThread::run()
{
    using std::chrono::milliseconds;
    const std::array<uint32_t, 5> command = kPollCommand;
    RoundTripEstimate roundTrip;
    std::optional<PollClock::time_point> aim;
    // The flag is tested after the sleep: a stop request or a failed command ends polling at the
    // end of the pass in which it comes, and every pass sends one command. A failed command's
    // pass sleeps too, unless a stop request cuts the sleep short.
    do {
        const PollClock::time_point sent = PollClock::now();
        poll(command);
        const PollClock::time_point answered = PollClock::now();
        roundTrip.add(std::chrono::duration_cast<std::chrono::microseconds>(answered - sent));
        const PollPass next
            = nextPollPass(answered, lastTick(), pollInterval, roundTrip.lead(), aim);
        aim = next.aim;
        // Rounded up, so that the sleep does not end before next.start: 12.3 ms becomes 13.
        sleepFor(std::max(milliseconds(0), std::chrono::ceil<milliseconds>(next.start - answered)));
    } while (!stopped.load(std::memory_order_relaxed));

    if (debug)
        logger->logEvent("T5Erg::PollThread->Exiting");
    runReturned.store(true, std::memory_order_release);
}

void PollThread::poll(const std::array<uint32_t, 5> &command)
{
    std::array<uint32_t, kReplyCapacity> reply {};
    uint16_t replyLength = 0;
    const uint16_t result = tkcmdsetCSAFE_command(
        0, static_cast<uint16_t>(command.size()), command.data(), &replyLength, reply.data());
    if (result != 0) {
        if (debug)
            logger->logEvent(monitorErrorRow("T5Erg::PollThread->Error (%d): %s %s", result));
        failed.store(true, std::memory_order_relaxed);
        stopped.store(true, std::memory_order_relaxed);
        return;
    }

    // Read before another command goes out, since the library keeps only the status of the last
    // reply.
    const PollStatus status = splitStatus(tkcmdsetCSAFE_get_status());
    // A reply of another length leaves the readings and the count as they were, and polling goes
    // on.
    if (replyLength == kPollReplyLength) {
        const PollReadings readings = decodePollReply(reply.data());
        currentMeters.store(readings.meters, std::memory_order_relaxed);
        currentPace.store(readings.pace, std::memory_order_relaxed);
        currentPower.store(readings.power, std::memory_order_relaxed);
        // Counted after the three stores and with release order: a thread that sees the new count
        // through replyCount() then reads readings at least as new.
        replies.fetch_add(1, std::memory_order_release);
    } else {
        if (!debug)
            return;
        logger->logEvent("T5Erg::PollThread->Unexpected data length returned from KV");
    }

    if (debug) {
        // Taken from the stored values, so after a reply of unexpected length the row shows the
        // earlier readings beside the new raw bytes.
        const PollReadings shown { meters(), pace(), power() };
        logger->logEvent("T5Erg::PollThread->RX from KV:",
            pollReplyText(status, shown, reply.data(), std::min<int>(replyLength, kReplyCapacity)));
    }
}
