// SPDX-License-Identifier: GPL-3.0-or-later
#include "usbmonitor.h"

#include "monitorlib/csafe/csafecommands.h"
#include "hiddescriptor.h"
#include "hidline.h"
#include "monitorlib/monitorerrors.h"

#include <QThread>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// /dev/hidraw2 before /dev/hidraw10.
bool beforeInPathOrder(const std::string &a, const std::string &b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

uint16_t checkMonitorNode(const std::string &node, std::string &detail)
{
    const std::optional<std::vector<uint8_t>> descriptor = hidrawDescriptor(node, detail);
    if (!descriptor)
        return kMonitorPortMissing;
    if (!isMonitorDescriptor(*descriptor)) {
        detail = node
            + " is not a rowing monitor: its report descriptor does not declare a "
              "monitor's reports";
        return kMonitorNoUnit;
    }
    return kMonitorOk;
}

bool isStatusRequest(const std::vector<uint8_t> &request)
{
    return request == std::vector<uint8_t> { kCsafeGetStatus };
}

std::string releaseText(unsigned release)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x.%02x", (release >> 8) & 0xFF, release & 0xFF);
    return text;
}

} // namespace

UsbMonitor::UsbMonitor(std::optional<std::string> node)
    : m_node(std::move(node))
{
}

UsbMonitor::~UsbMonitor()
{
    const std::lock_guard lock(m_mutex);
    dropCommandLine();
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

std::optional<std::string> UsbMonitor::errorText(uint16_t code)
{
    return m_failures.text(code);
}

uint16_t UsbMonitor::initProtocol(uint16_t timeoutMs)
{
    const std::lock_guard lock(m_mutex);
    m_timeout = std::chrono::milliseconds(timeoutMs);
    return kMonitorOk;
}

uint16_t UsbMonitor::findNode(uint16_t unitAddress, std::string &node, std::string &detail) const
{
    if (m_node) {
        if (unitAddress != 0) {
            detail = "the USB monitor " + *m_node + " has unit address 0 alone";
            return kMonitorNoUnit;
        }
        node = *m_node;
        return checkMonitorNode(node, detail);
    }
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
        result = checkMonitorNode(*m_node, detail);
        if (result == kMonitorOk)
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

    if (result != kMonitorOk)
        return m_failures.discoveryFailed(result, detail);
    m_failures.discoverySucceeded();
    count = static_cast<uint16_t>(
        monitors.size() > startAddress ? monitors.size() - startAddress : 0);
    return kMonitorOk;
}

uint16_t UsbMonitor::exchangeOnce(uint16_t unitAddress, const std::vector<uint8_t> &request,
    std::vector<uint8_t> &reply, std::string &detail, std::optional<HidDeviceStrings> &strings)
{
    if (m_commandLine && m_commandThread == QThread::currentThread()
        && m_commandUnit == unitAddress)
        return exchangeOnCommandLine(unitAddress, request, reply, detail);
    std::string node;
    uint16_t result = findNode(unitAddress, node, detail);
    if (result != kMonitorOk)
        return result;
    HidLine line(node);
    result = line.open(detail);
    if (result != kMonitorOk)
        return result;
    result = line.exchange(request, isStatusRequest(request), m_timeout, reply, detail);
    if (result != kMonitorOk && line.isOpen())
        strings = hidDeviceStrings(node);
    return result;
}

uint16_t UsbMonitor::exchangeOnCommandLine(uint16_t unitAddress,
    const std::vector<uint8_t> &request, std::vector<uint8_t> &reply, std::string &detail)
{
    QThread *const thread = QThread::currentThread();
    if (m_commandLine && m_commandThread != thread) {
        detail = "the USB monitor is still open in another thread";
        return kMonitorLinkFailed;
    }
    if (m_commandLine && m_commandUnit != unitAddress)
        dropCommandLine();
    if (!m_commandLine) {
        std::string node;
        uint16_t result = findNode(unitAddress, node, detail);
        if (result != kMonitorOk)
            return result;
        auto line = std::make_unique<HidLine>(node);
        result = line->open(detail);
        if (result != kMonitorOk)
            return result;
        m_commandLine = std::move(line);
        m_commandThread = thread;
        m_commandUnit = unitAddress;
        // Emitted in the ending thread itself, before it lets go of its event dispatcher.
        m_commandThreadEnd = QObject::connect(
            thread, &QThread::finished, thread, [this, thread] { closeCommandLine(thread); },
            Qt::DirectConnection);
    }
    const uint16_t result
        = m_commandLine->exchange(request, isStatusRequest(request), m_timeout, reply, detail);
    // A handle that failed, or whose monitor went silent, is opened afresh by the next command:
    // a monitor pulled out and plugged in again comes back as a new node.
    if (!m_commandLine->isOpen() || result == kMonitorTimeout)
        dropCommandLine();
    return result;
}

void UsbMonitor::closeCommandLine(QThread *thread)
{
    const std::lock_guard lock(m_mutex);
    if (m_commandThread == thread)
        dropCommandLine();
}

void UsbMonitor::dropCommandLine()
{
    QObject::disconnect(m_commandThreadEnd);
    m_commandLine.reset();
    m_commandThread = nullptr;
}

uint16_t UsbMonitor::requestBlock(uint16_t unitAddress, uint8_t id, std::vector<uint8_t> &data,
    std::optional<HidDeviceStrings> &strings)
{
    std::vector<uint8_t> reply;
    std::string detail;
    {
        const std::lock_guard lock(m_mutex);
        const uint16_t result = exchangeOnce(unitAddress, { id }, reply, detail, strings);
        if (result != kMonitorOk)
            return m_failures.failed(result, detail);
        m_status = reply.front();
    }
    const std::optional<std::vector<CsafeBlock>> blocks
        = splitCsafeReplyBlocks(std::vector<uint8_t>(reply.begin() + 1, reply.end()));
    if (blocks) {
        for (const CsafeBlock &block : *blocks) {
            if (block.id == id) {
                data = block.data;
                return kMonitorOk;
            }
        }
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", id);
    return m_failures.failed(kMonitorBadReply,
        "the reply from the USB monitor holds no answer to command " + std::string(hex));
}

uint16_t UsbMonitor::identity(
    IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
{
    std::vector<uint8_t> data;
    std::optional<HidDeviceStrings> strings;
    const uint8_t id = field == IdentityField::SerialNumber ? kCsafeGetSerial : kCsafeGetVersion;
    const uint16_t result = requestBlock(unitAddress, id, data, strings);
    if (result != kMonitorOk) {
        // A monitor that does not answer still has the strings of its USB descriptor.
        if (strings) {
            const std::string fallback = field == IdentityField::SerialNumber
                ? strings->serialNumber
                : field == IdentityField::FirmwareVersion
                ? (strings->release ? releaseText(strings->release) : std::string())
                : strings->manufacturer
                    + (strings->manufacturer.empty() || strings->product.empty() ? "" : " ")
                    + strings->product;
            if (!fallback.empty()) {
                text = fallback;
                return kMonitorOk;
            }
        }
        return result;
    }
    if (field == IdentityField::SerialNumber) {
        text = csafeSerialText(data);
        return kMonitorOk;
    }
    const std::optional<CsafeVersion> version = parseCsafeVersion(data);
    if (!version)
        return m_failures.failed(kMonitorBadReply,
            "the version from the USB monitor has " + std::to_string(data.size())
                + " bytes instead of 5 or 7");
    text = field == IdentityField::FirmwareVersion ? csafeFirmwareText(*version)
                                                   : csafeHardwareText(*version);
    return kMonitorOk;
}

uint16_t UsbMonitor::command(
    uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    std::vector<uint8_t> request;
    for (const uint32_t element : elements) {
        if (element > 0xFF)
            return kMonitorBadArgument;
        request.push_back(static_cast<uint8_t>(element));
    }
    std::vector<uint8_t> contents;
    std::string detail;
    const std::lock_guard lock(m_mutex);
    const uint16_t result = exchangeOnCommandLine(unitAddress, request, contents, detail);
    if (result != kMonitorOk)
        return m_failures.failed(result, detail);
    m_status = contents.front();
    reply.assign(contents.begin() + 1, contents.end());
    // The library may still refuse the reply (too long); that failure has no detail here.
    m_failures.commandSucceeded();
    return kMonitorOk;
}

uint8_t UsbMonitor::status()
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}
