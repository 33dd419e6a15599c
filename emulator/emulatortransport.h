// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EMULATORTRANSPORT_H
#define EMULATORTRANSPORT_H

#include <cstdint>
#include <string>
#include <vector>

// Where the emulator meets the program: a byte stream both ways, that the program reaches at
// address() (a device path, or a host and port).
class EmulatorTransport
{
public:
    virtual ~EmulatorTransport() = default;

    virtual bool open(std::string &error) = 0;
    // What the emulator prints first: a device path for serial:, or HOST:PORT for tcp:.
    virtual std::string address() const = 0;
    // Waits up to timeoutMs for bytes from the program and appends them to bytes. False on an
    // error the emulator cannot go on from.
    virtual bool read(int timeoutMs, std::vector<uint8_t> &bytes, std::string &error) = 0;
    virtual bool write(const std::vector<uint8_t> &bytes, std::string &error) = 0;
};

#endif // EMULATORTRANSPORT_H
