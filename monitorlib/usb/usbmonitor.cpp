// SPDX-License-Identifier: GPL-3.0-or-later
#include "usbmonitor.h"

#include "hiddescriptor.h"
#include "hidline.h"
#include "monitorlib/monitorerrors.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// /dev/hidraw2 before /dev/hidraw10.
bool beforeInPathOrder(const std::string &a, const std::string &b)
{
    // The paths differ only in their number, so the shorter one has the smaller number and only
    // equal lengths need comparing as text. Unit addresses are indices into this order.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The descriptor is looked up by name without opening the node, so node must be the kernel's own
// name, not a link.
uint16_t checkMonitorNode(const std::string &node, std::string &detail)
{
    const std::optional<std::vector<uint8_t>> descriptor = hidrawDescriptor(node, detail);
    if (!descriptor)
        return kMonitorPortMissing;
    if (!isMonitorDescriptor(*descriptor)) {
        detail = notAMonitorText(node);
        return kMonitorNoUnit;
    }
    return kMonitorOk;
}

// Enumeration names the kernel's node, /dev/hidrawN, where a link made by udev leads.
std::string kernelNodeName(const std::string &node)
{
    std::error_code error;
    const std::filesystem::path link(node);
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error || target.filename().string().rfind("hidraw", 0) != 0)
        return node;
    // A link /dev/rower/left to "../hidraw3" becomes /dev/rower/../hidraw3, which normalises to
    // /dev/hidraw3. An absolute target replaces the parent path altogether.
    return (link.parent_path() / target).lexically_normal().string();
}

std::string releaseText(unsigned release)
{
    char text[16];
    // Each hex digit of the binary-coded decimal is a decimal digit, so 0x0104 prints as "1.04".
    std::snprintf(text, sizeof text, "%x.%02x", (release >> 8) & 0xFF, release & 0xFF);
    return text;
}

} // namespace

UsbMonitor::UsbMonitor(std::optional<std::string> node)
    : CsafeLineMonitor("the USB monitor", nullptr)
    , m_node(std::move(node))
{
}

UsbMonitor::~UsbMonitor()
{
    // This must come first: once this body ends, m_node is destroyed and virtual calls no longer
    // reach this class's overrides.
    stopBackgroundWork();
}

std::vector<std::string> UsbMonitor::attachedMonitors()
{
    std::vector<std::string> monitors;
    for (const std::string &node : hidrawNodes()) {
        std::string detail;
        if (checkMonitorNode(node, detail) == kMonitorOk)
            monitors.push_back(node);
    }
    std::sort(monitors.begin(), monitors.end(), beforeInPathOrder);
    return monitors;
}

uint16_t UsbMonitor::findNode(uint16_t unitAddress, std::string &node, std::string &detail) const
{
    if (m_node) {
        if (unitAddress != 0) {
            detail = "the USB monitor " + *m_node + " has unit address 0 alone";
            return kMonitorNoUnit;
        }
        // Opening it checks what is behind it.
        node = *m_node;
        return kMonitorOk;
    }
    // The list is read afresh, so an address can move to another monitor. With hidraw2 and
    // hidraw10 attached, address 1 is hidraw10; once hidraw2 is unplugged, address 0 is.
    const std::vector<std::string> monitors = attachedMonitors();
    if (unitAddress < monitors.size()) {
        node = monitors[unitAddress];
        return kMonitorOk;
    }
    if (monitors.empty()) {
        detail = "no USB rowing monitor is attached";
        return kMonitorPortMissing;
    }
    detail = "no USB rowing monitor at unit address " + std::to_string(unitAddress) + ": "
        + std::to_string(monitors.size()) + " attached";
    return kMonitorNoUnit;
}

uint16_t UsbMonitor::discover(MonitorModel /*model*/, uint16_t startAddress, uint16_t &count)
{
    std::vector<std::string> monitors;
    std::string detail;
    uint16_t result = kMonitorOk;
    if (m_node) {
        monitors.push_back(*m_node);
    } else {
        monitors = attachedMonitors();
        if (monitors.empty()) {
            detail = "no USB rowing monitor is attached";
            result = kMonitorPortMissing;
        }
    }
    // Every monitor counts, but one that this user may not open at all is no use: say why.
    if (result == kMonitorOk) {
        // monitors is not empty here, so the loop replaces this starting value. The first node
        // that opens settles the result and the rest are not tried; if none opens, the first
        // failure that came with a text is the one reported.
        result = kMonitorPortDenied;
        for (const std::string &node : monitors) {
            HidLine line(node);
            std::string failure;
            const uint16_t opened = line.open(failure);
            if (opened == kMonitorOk) {
                result = kMonitorOk;
                break;
            }
            if (detail.empty()) {
                detail = failure;
                result = opened;
            }
        }
    }

    discoveryEnded(result, detail);
    if (result != kMonitorOk)
        return failures().discoveryFailed(result, detail);
    failures().discoverySucceeded();
    // Counts the monitors from startAddress on: three attached and a start of 1 give 2. The
    // comparison keeps the unsigned subtraction from wrapping, so a start past the end succeeds
    // with 0.
    count = static_cast<uint16_t>(
        monitors.size() > startAddress ? monitors.size() - startAddress : 0);
    return kMonitorOk;
}

// Hands over a line that is not opened yet; line is left untouched when no node is found.
uint16_t UsbMonitor::makeLine(
    uint16_t unitAddress, std::unique_ptr<FrameLine> &line, std::string &detail)
{
    std::string node;
    const uint16_t result = findNode(unitAddress, node, detail);
    if (result == kMonitorOk)
        line = std::make_unique<HidLine>(node);
    return result;
}

std::optional<std::string> UsbMonitor::identityStandIn(IdentityField field, uint16_t unitAddress)
{
    std::string node;
    std::string detail;
    if (findNode(unitAddress, node, detail) != kMonitorOk)
        return std::nullopt;
    // A node given by name may be a link, while the lookup needs the kernel's name.
    const std::optional<HidDeviceStrings> strings = hidDeviceStrings(kernelNodeName(node));
    if (!strings)
        return std::nullopt;
    // A release of 0 counts as unknown. Any field other than serial number and firmware version
    // gets manufacturer and product, with a space only when both are there.
    const std::string standIn = field == IdentityField::SerialNumber ? strings->serialNumber
        : field == IdentityField::FirmwareVersion
        ? (strings->release ? releaseText(strings->release) : std::string())
        : strings->manufacturer
            + (strings->manufacturer.empty() || strings->product.empty() ? "" : " ")
            + strings->product;
    if (standIn.empty())
        return std::nullopt;
    return standIn;
}
