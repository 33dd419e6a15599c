// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CSAFELINE_H
#define CSAFELINE_H

#include "frameline.h"

class QIODevice;

// CSAFE frames on a byte stream to a monitor's serial line, whatever carries it (a serial port,
// a network connection to a serial server). Every call blocks, so the line's thread needs no
// event loop.
class CsafeLine : public FrameLine
{
public:
    explicit CsafeLine(std::string name);
    ~CsafeLine() override;

    // Bytes left from before are thrown away first. The reply may take timeout, or half a second
    // if that is longer, plus the time a 9600 baud line needs to carry the request and the
    // longest reply.
    uint16_t exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
        std::chrono::milliseconds timeout, std::vector<uint8_t> &reply,
        std::string &detail) override;

protected:
    const std::string &name() const { return m_name; }

private:
    virtual QIODevice &stream() = 0;
    // Throws away what arrived unasked or late, and what still waits to go out.
    virtual void discardStaleBytes() = 0;
    // After a wait of the stream's that failed: whether only its time ran out.
    virtual bool waitTimedOut() const = 0;

    uint16_t linkFailure(const std::string &doing, std::string &detail);
    // The program is on its way out: the exchange ends at once, as a timeout.
    uint16_t interrupted(std::string &detail) const;

    const std::string m_name;
};

// How long a serial line takes to carry this many bytes: ten bits each at 9600 baud.
std::chrono::milliseconds serialTransferTime(std::size_t bytes);

#endif // CSAFELINE_H
