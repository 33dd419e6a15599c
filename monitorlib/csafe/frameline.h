// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FRAMELINE_H
#define FRAMELINE_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// What carries CSAFE frames between the host and one monitor: a byte stream (a serial port, a
// network connection to a serial server) or HID reports. The host sends a frame and the monitor
// answers with one; how the frame travels is the line's own business. The line belongs to the
// thread that creates it, which alone may use and destroy it; every call blocks with a timeout.
// Failures come back as monitor library codes with a one-line detail that names the line and
// gives the system's reason.
class FrameLine
{
public:
    FrameLine() = default;
    virtual ~FrameLine();
    FrameLine(const FrameLine &) = delete;
    FrameLine &operator=(const FrameLine &) = delete;

    virtual uint16_t open(std::string &detail) = 0;
    // False once the line failed beyond a single exchange (the device went away, say).
    virtual bool isOpen() const = 0;
    // Whether a line whose monitor went silent is given up, so that the monitor is looked for
    // afresh: a device that comes back after it was pulled out may have a new name.
    virtual bool renewedAfterSilence() const { return false; }

    // Sends request in a standard frame and reads the reply frame's contents (status byte
    // first), waiting about timeout. What arrived before is thrown away first. A status-only
    // frame answers a request only when statusOnlyAnswers is set; otherwise it is one the
    // equipment sent unasked, and is skipped.
    virtual uint16_t exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
        std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail)
        = 0;
};

#endif // FRAMELINE_H
