// SPDX-License-Identifier: GPL-3.0-or-later
#include "csafeline.h"

#include "csafeframe.h"
#include "csafereply.h"
#include "monitorlib/libraryinterrupt.h"
#include "monitorlib/monitorerrors.h"

#include <QDeadlineTimer>
#include <QIODevice>

#include <algorithm>

namespace {

constexpr int kBaudRate = 9600;
constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit
// The longest reply frame this program takes: status and 64 elements plus two address bytes
// and the checksum, every byte stuffed, and the two flags.
constexpr std::size_t kLongestReplyBytes = 2 * (1 + 64 + 2 + 1) + 2;

// A monitor on a serial server behind a busy network may answer this late, and still in time
// for the next poll: no reply is given up on sooner, whatever the caller asked for.
constexpr std::chrono::milliseconds kLatestAnswer { 500 };

// A wait for the device lasts at most this long at a time, so that the program's way out, which
// interrupts the library, never waits for a silent monitor's whole timeout.
constexpr qint64 kWaitSliceMs = 20;

int nextWaitMs(const QDeadlineTimer &deadline)
{
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, kWaitSliceMs));
}

} // namespace

std::chrono::milliseconds serialTransferTime(std::size_t bytes)
{
    const auto bits = static_cast<long long>(bytes) * kBitsPerByte;
    return std::chrono::milliseconds((bits * 1000 + kBaudRate - 1) / kBaudRate);
}

CsafeLine::CsafeLine(std::string name)
    : m_name(std::move(name))
{
}

CsafeLine::~CsafeLine() = default;

uint16_t CsafeLine::linkFailure(const std::string &doing, std::string &detail)
{
    detail = doing + " " + m_name + ": " + stream().errorString().toStdString();
    stream().close();
    return kMonitorLinkFailed;
}

uint16_t CsafeLine::interrupted(std::string &detail) const
{
    detail = "gave up waiting for " + m_name + ": the program is ending";
    return kMonitorTimeout;
}

uint16_t CsafeLine::exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
    std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail)
{
    const std::vector<uint8_t> frame = encodeCsafeFrame(request);
    // A serial server still carries the bytes at the line's speed behind the network.
    const auto budget
        = std::max(timeout, kLatestAnswer) + serialTransferTime(frame.size() + kLongestReplyBytes);
    const QDeadlineTimer deadline(budget.count());

    // A late reply or the equipment's own status frames from before are not this reply.
    discardStaleBytes();
    if (!isOpen())
        return linkFailure("lost the connection to", detail);

    QIODevice &device = stream();
    const auto size = static_cast<qint64>(frame.size());
    if (device.write(reinterpret_cast<const char *>(frame.data()), size) != size)
        return linkFailure("cannot write to", detail);
    while (device.bytesToWrite() > 0) {
        if (monitorLibraryInterrupted())
            return interrupted(detail);
        if (!device.waitForBytesWritten(nextWaitMs(deadline))) {
            // What comes in before the request has left is no reply to it; and a socket whose
            // bounded read buffer is full sends nothing until that is taken.
            device.readAll();
            if (!waitTimedOut())
                return linkFailure("cannot write to", detail);
            if (deadline.hasExpired()) {
                detail = "cannot send to " + m_name + " within " + std::to_string(budget.count())
                    + " ms";
                return kMonitorTimeout;
            }
        }
    }

    std::vector<uint8_t> received;
    CsafeReplyScan scan;
    for (;;) {
        scanCsafeReply(received, statusOnlyAnswers, scan);
        // What is scanned is dropped, so a flood does not pile up here; it ends the wait.
        if (scan.state != CsafeReplyScan::State::Waiting || deadline.hasExpired()
            || scan.dropped >= kCsafeFloodBytes)
            break;
        if (monitorLibraryInterrupted())
            return interrupted(detail);
        // A wait can end without news while the bounded read buffer is full: what it holds is
        // taken either way.
        if (!device.waitForReadyRead(nextWaitMs(deadline)) && !waitTimedOut())
            return linkFailure("cannot read from", detail);
        const QByteArray bytes = device.readAll();
        received.insert(received.end(), bytes.begin(), bytes.end());
    }

    return csafeReplyResult(scan, received, m_name, budget, reply, detail);
}
