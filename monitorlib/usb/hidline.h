// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDLINE_H
#define HIDLINE_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct hid_device_;

// The USB strings and release number that a HID device gives of itself.
struct HidDeviceStrings
{
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    unsigned release = 0; // binary-coded decimal, 0x0104 for 1.04
};

// One CSAFE conversation with a rowing monitor on a hidraw node, through hidapi: the host sends
// a frame in an output report, the monitor answers in input reports. The handle belongs to the
// thread that opens it, which alone may use and close it; every call blocks with a timeout.
// Failures come back as monitor library codes with a one-line detail that names the node and
// gives the system's reason.
class HidLine
{
public:
    explicit HidLine(std::string node);
    ~HidLine();
    HidLine(const HidLine &) = delete;
    HidLine &operator=(const HidLine &) = delete;

    uint16_t open(std::string &detail);
    // False once the handle failed beyond a single exchange (the device went away, say).
    bool isOpen() const;
    void close();

    // Sends request in a standard frame and reads the reply frame's contents (status byte
    // first), waiting at most timeout. Reports left from before are thrown away first. A
    // status-only frame answers only when statusOnlyAnswers is set, as on a serial line.
    uint16_t exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
        std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail);

private:
    uint16_t linkFailure(const std::string &doing, std::string &detail);

    std::string m_node;
    hid_device_ *m_device = nullptr;
};

// The hidraw nodes that hidapi finds, every HID device included. Safe from any thread.
std::vector<std::string> hidrawNodes();
// The strings of the device on a node, as enumeration finds them (which, unlike a handle's
// own, needs nothing but sysfs).
std::optional<HidDeviceStrings> hidDeviceStrings(const std::string &node);
// The report descriptor of a hidraw node as the kernel gives it in sysfs; nothing, with the
// system's reason in detail, when it cannot be read. Reading it opens nothing under /dev.
std::optional<std::vector<uint8_t>> hidrawDescriptor(const std::string &node, std::string &detail);

#endif // HIDLINE_H
