/*
 * Carries a request over a serial port and blocks until the frame that answers it is in. The
 * constructor only sets the port up, so open() has to succeed before an exchange. An exchange
 * encodes the request, drops old bytes, writes, then gathers bytes until the scan of them settles
 * or the one deadline shared by sending and receiving runs out. Running out of time leaves the
 * port open for another try, while other port errors met on the way close it, which isOpen() then
 * shows.
 */
#include "serialline.h"

#include "csafeframe.h"
#include "csafereply.h"
#include "monitorerrors.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <algorithm>

namespace {

constexpr qint32 kBaudRate = 9600;
constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit
// The longest reply frame this program takes: status and 64 elements plus two address bytes
// and the checksum, every byte stuffed, and the two flags.
constexpr std::size_t kLongestReplyBytes = 2 * (1 + 64 + 2 + 1) + 2;

int remainingMs(const QDeadlineTimer &deadline)
{
    // The port's waits take an int and read -1 as no limit, so the time left is held between 0 and
    // the largest int.
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, INT32_MAX));
}

} // namespace

std::chrono::milliseconds serialTransferTime(std::size_t bytes)
{
    const auto bits = static_cast<long long>(bytes) * kBitsPerByte;
    // Rounded up, so the time is never too short: one byte is 10 bits, 1.04 ms, and gives 2.
    return std::chrono::milliseconds((bits * 1000 + kBaudRate - 1) / kBaudRate);
}

SerialLine::SerialLine(std::string device)
    : m_device(std::move(device))
    , m_port(std::make_unique<QSerialPort>())
{
    m_port->setPortName(QString::fromStdString(m_device));
    m_port->setBaudRate(kBaudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
}

// Defined here, where QSerialPort is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete it.
SerialLine::~SerialLine() = default;

uint16_t SerialLine::open(std::string &detail)
{
    if (m_port->open(QIODevice::ReadWrite))
        return kMonitorOk;
    detail = "cannot open " + m_device + ": " + m_port->errorString().toStdString();
    switch (m_port->error()) {
    case QSerialPort::DeviceNotFoundError:
        return kMonitorPortMissing;
    case QSerialPort::PermissionError:
        return kMonitorPortDenied;
    default:
        return kMonitorLinkFailed;
    }
}

bool SerialLine::isOpen() const
{
    return m_port->isOpen();
}

uint16_t SerialLine::linkFailure(const std::string &doing, std::string &detail)
{
    // The error text is read before close(), which resets it.
    detail = doing + " " + m_device + ": " + m_port->errorString().toStdString();
    m_port->close();
    return kMonitorLinkFailed;
}

uint16_t SerialLine::exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
    std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail)
{
    const std::vector<uint8_t> frame = encodeCsafeFrame(request);
    // For a 10-byte frame, 10 + 138 bytes take 155 ms on the line, so a timeout of 100 ms gives a
    // budget of 255 ms.
    const auto budget = timeout + serialTransferTime(frame.size() + kLongestReplyBytes);
    const QDeadlineTimer deadline(budget.count());

    // A late reply or the equipment's own status frames from before are not this reply.
    m_port->clear(QSerialPort::AllDirections);
    m_port->readAll();
    // The checks of error() below must see only what this exchange causes.
    m_port->clearError();

    const auto size = static_cast<qint64>(frame.size());
    if (m_port->write(reinterpret_cast<const char *>(frame.data()), size) != size)
        return linkFailure("cannot write to", detail);
    // One wait may send just part of the frame, so it is repeated until nothing is left to write.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(remainingMs(deadline))) {
            if (m_port->error() == QSerialPort::TimeoutError) {
                detail = "cannot send to " + m_device + " within " + std::to_string(budget.count())
                    + " ms";
                return kMonitorTimeout;
            }
            return linkFailure("cannot write to", detail);
        }
    }

    std::vector<uint8_t> received;
    CsafeReplyScan scan;
    for (;;) {
        // Scanned before the deadline is looked at, so bytes that came during the last wait still
        // count. The scan gets all the bytes so far, since a frame may arrive in pieces.
        scanCsafeReply(received, statusOnlyAnswers, scan);
        if (scan.state != CsafeReplyScan::State::Waiting || deadline.hasExpired())
            break;
        if (!m_port->waitForReadyRead(remainingMs(deadline))) {
            if (m_port->error() != QSerialPort::TimeoutError
                && m_port->error() != QSerialPort::NoError)
                return linkFailure("cannot read from", detail);
            // Running out of time is not a port failure: the next pass scans once more and ends at
            // the expired deadline.
            continue;
        }
        const QByteArray bytes = m_port->readAll();
        received.insert(received.end(), bytes.begin(), bytes.end());
    }

    return csafeReplyResult(scan, received, m_device, budget, reply, detail);
}
