#include "pollthread.h"

#include "log/t5logger.h"
#include "monitorapi.h"
#include "monitorerror.h"
#include "pollreply.h"

#include <algorithm>

PollThread::PollThread() = default;

PollThread::~PollThread()
{
    stopped.store(true, std::memory_order_relaxed);
    wait();
    static_cast<void>(runReturned.load(std::memory_order_acquire));
}

void PollThread::launch(T5Logger *log)
{
    wait();
    debug = log != nullptr;
    logger = log;
    failed.store(false, std::memory_order_relaxed);
    stopped.store(false, std::memory_order_relaxed);
    start();
}

void PollThread::setPollInterval(std::chrono::milliseconds interval)
{
    pollInterval = interval;
}

void PollThread::setSleepFunction(SleepFunction sleep)
{
    sleepFunction = std::move(sleep);
}

void PollThread::run()
{
    const std::array<uint32_t, 5> command = kPollCommand;
    // The flag is tested after the sleep: a stop request ends polling at the end of the pass in
    // which it arrives, and every pass sends one command.
    do {
        poll(command);
        if (sleepFunction)
            sleepFunction(pollInterval);
        else
            QThread::msleep(static_cast<unsigned long>(pollInterval.count()));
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

    const PollStatus status = splitStatus(tkcmdsetCSAFE_get_status());
    if (replyLength == kPollReplyLength) {
        const PollReadings readings = decodePollReply(reply.data());
        currentMeters.store(readings.meters, std::memory_order_relaxed);
        currentPace.store(readings.pace, std::memory_order_relaxed);
        currentPower.store(readings.power, std::memory_order_relaxed);
        replies.fetch_add(1, std::memory_order_release);
    } else {
        if (!debug)
            return;
        logger->logEvent("T5Erg::PollThread->Unexpected data length returned from KV");
    }

    if (debug) {
        const PollReadings shown { meters(), pace(), power() };
        logger->logEvent("T5Erg::PollThread->RX from KV:",
            pollReplyText(status, shown, reply.data(), std::min<int>(replyLength, kReplyCapacity)));
    }
}
