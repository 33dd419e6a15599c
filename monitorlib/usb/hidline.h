// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDLINE_H
#define HIDLINE_H

#include "monitorlib/csafe/frameline.h"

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

// CSAFE frames in HID reports to a rowing monitor on a hidraw node, through hidapi: the host
// sends a frame in an output report, the monitor answers in input reports.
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
