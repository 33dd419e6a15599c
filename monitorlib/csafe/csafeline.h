// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CSAFELINE_H
#define CSAFELINE_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

// One CSAFE conversation on a byte stream to a monitor's serial line, whatever carries it (a
// serial port, a network connection to a serial server): the host sends a frame, the equipment
// answers with one. The stream belongs to the thread that creates the line, which alone may use
// and destroy it; every call blocks, so that thread needs no event loop. Failures come back as
// monitor library codes with a one-line detail that names the line and gives the system's
// reason.
class CsafeLine
{
public:
    explicit CsafeLine(std::string name);
    virtual ~CsafeLine();
    CsafeLine(const CsafeLine &) = delete;
    CsafeLine &operator=(const CsafeLine &) = delete;

    virtual uint16_t open(std::string &detail) = 0;
    // False once the stream failed beyond a single exchange (the device went away, say).
    virtual bool isOpen() const = 0;

    // Sends request in a standard frame and reads the reply frame's contents (status byte
    // first). Bytes left from before are thrown away first. The reply may take timeout plus
    // the time a 9600 baud line needs to carry the request and the longest reply. A status-only
    // frame answers a request only when statusOnlyAnswers is set; otherwise it is one the
    // equipment sent unasked, and is skipped.
    uint16_t exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
        std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail);

protected:
    const std::string &name() const { return m_name; }

private:
    virtual QIODevice &stream() = 0;
    // Throws away what arrived unasked or late, and what still waits to go out.
    virtual void discardStaleBytes() = 0;
    // After a wait of the stream's that failed: whether only its time ran out.
    virtual bool waitTimedOut() const = 0;

    uint16_t linkFailure(const std::string &doing, std::string &detail);

    const std::string m_name;
};

// How long a serial line takes to carry this many bytes: ten bits each at 9600 baud.
std::chrono::milliseconds serialTransferTime(std::size_t bytes);

#endif // CSAFELINE_H
