// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDLINE_H
#define HIDLINE_H

#include "monitorlib/csafe/frameline.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The USB strings and release number that a HID device gives of itself.
struct HidDeviceStrings
{
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    unsigned release = 0; // binary-coded decimal, 0x0104 for 1.04
};

// CSAFE frames in HID reports to a rowing monitor on a hidraw node: the host sends a frame in an
// output report, the monitor answers in input reports. Opening checks the report descriptor of
// the device behind the handle itself, so nothing but a monitor is ever written to, whatever
// the node's name (a link made by udev, say).
class HidLine : public FrameLine
{
public:
    explicit HidLine(std::string node);
    ~HidLine() override;

    uint16_t open(std::string &detail) override;
    bool isOpen() const override;
    // A monitor plugged in again comes back under another node.
    bool renewedAfterSilence() const override { return true; }
    void close();

    // Reports left from before are thrown away first; the reply may take timeout.
    uint16_t exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
        std::chrono::milliseconds timeout, std::vector<uint8_t> &reply,
        std::string &detail) override;

private:
    enum class ReadResult { Report, Nothing, Failed };
    // One input report, waiting at most waitMs for it; the system's reason on failure.
    ReadResult readReport(
        uint8_t *buffer, std::size_t size, int waitMs, std::size_t &got, std::string &reason);
    uint16_t linkFailure(const std::string &doing, const std::string &reason, std::string &detail);

    std::string m_node;
    int m_fd = -1;
};

// The hidraw nodes that udev knows, every HID device included. Safe from any thread.
std::vector<std::string> hidrawNodes();
// The strings of the device on a node (the kernel's own name, /dev/hidrawN), from its USB
// device's attributes, or the HID layer's name and unique id where it is not on USB. Reads sysfs
// through udev, opens nothing.
std::optional<HidDeviceStrings> hidDeviceStrings(const std::string &node);
// The report descriptor of a hidraw node as the kernel gives it in sysfs; nothing, with the
// system's reason in detail, when it cannot be read. Reading it opens nothing under /dev, so
// enumeration can look at every HID device; node must be the kernel's own name, /dev/hidrawN.
std::optional<std::vector<uint8_t>> hidrawDescriptor(const std::string &node, std::string &detail);
// The report descriptor of the device behind an open hidraw handle, which node names in detail.
std::optional<std::vector<uint8_t>> hidrawDescriptor(
    int fd, const std::string &node, std::string &detail);
// Why a node is refused.
std::string notAMonitorText(const std::string &node);

#endif // HIDLINE_H
