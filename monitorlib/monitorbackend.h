// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORBACKEND_H
#define MONITORBACKEND_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class MonitorModel { KV20, KV30 };
enum class IdentityField { FirmwareVersion, HardwareVersion, SerialNumber };

// What stands behind the monitor library's functions: a simulated rower, no monitor at all, a
// real monitor on a serial port or a recorded session, or a test's own monitor. The library
// checks arguments, bounds the caller's buffers and serialises calls; a backend only answers. Codes
// are those of monitorerrors.h.
class MonitorBackend
{
public:
    virtual ~MonitorBackend();

    virtual uint16_t initDriver() { return 0; }
    virtual uint16_t initProtocol(uint16_t /*timeoutMs*/) { return 0; }
    // Sets count only when it returns 0.
    virtual uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) = 0;
    // Sets text when the monitor gave one, which it may do along with a failure.
    virtual uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
        = 0;
    // Appends the reply's elements to reply (empty on entry); the library copies at most 64.
    virtual uint16_t command(
        uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
        = 0;
    // Status byte of the reply to the last command.
    virtual uint8_t status() = 0;
    // A description of code that says more than the fixed text, such as the device and the
    // system's error text of the last failure; nothing to use the fixed text.
    virtual std::optional<std::string> errorText(uint16_t /*code*/) { return std::nullopt; }
    // The device that discovery found, in words, where the setting did not name it and the
    // backend chose among several (the Bluetooth rower with the strongest signal); empty
    // otherwise.
    virtual std::string chosenDevice() const { return {}; }
    // True when the readings come from the simulated rower rather than a rowing machine.
    virtual bool simulated() const { return false; }
};

#endif // MONITORBACKEND_H
