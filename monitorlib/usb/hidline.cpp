// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidline.h"

#include "hiddescriptor.h"
#include "hidreport.h"
#include "monitorlib/csafe/csafeframe.h"
#include "monitorlib/csafe/csafereply.h"
#include "monitorlib/monitorerrors.h"

#include <hidapi/hidapi.h>
#include <linux/hidraw.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// hidraw gives one report per read; a pseudo-terminal standing in for it may give several.
constexpr std::size_t kReadBufferBytes = 1024;
// Reports left from before a request are read off without waiting, up to this many.
constexpr int kMostStaleReports = 64;
constexpr std::size_t kMostDescriptorBytes = 4096; // the kernel's own limit
constexpr std::size_t kStringLength = 256;

// hidapi keeps the error of its device-less calls (enumeration, opening) in one global, and
// hid_init must run once before any thread opens a handle.
std::mutex &hidapiGlobalMutex()
{
    static std::mutex mutex;
    return mutex;
}

void initialiseHidapi()
{
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

std::string narrow(const wchar_t *text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text >= 0x20 && *text < 0x7F ? static_cast<char>(*text) : '?';
    return out;
}

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

} // namespace

HidLine::HidLine(std::string node)
    : m_node(std::move(node))
{
}

HidLine::~HidLine()
{
    close();
}

uint16_t HidLine::open(std::string &detail)
{
    if (m_fd >= 0)
        return kMonitorOk;
    // Opening writes nothing.
    const int fd = ::open(m_node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        detail = "cannot open " + m_node + ": " + std::strerror(error);
        if (error == ENOENT || error == ENODEV || error == ENXIO)
            return kMonitorPortMissing;
        return error == EACCES || error == EPERM ? kMonitorPortDenied : kMonitorLinkFailed;
    }
    // The descriptor of the device behind this very handle: a node that another device has
    // taken since it was looked for, or a link to anything but a monitor, is never written to.
    const std::optional<std::vector<uint8_t>> descriptor = hidrawDescriptor(fd, m_node, detail);
    if (!descriptor || !isMonitorDescriptor(*descriptor)) {
        ::close(fd);
        if (!descriptor)
            return kMonitorLinkFailed;
        detail = notAMonitorText(m_node);
        return kMonitorNoUnit;
    }
    m_fd = fd;
    return kMonitorOk;
}

bool HidLine::isOpen() const
{
    return m_fd >= 0;
}

void HidLine::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

uint16_t HidLine::linkFailure(
    const std::string &doing, const std::string &reason, std::string &detail)
{
    detail = doing + " " + m_node + ": " + reason;
    close();
    return kMonitorLinkFailed;
}

HidLine::ReadResult HidLine::readReport(
    uint8_t *buffer, std::size_t size, int waitMs, std::size_t &got, std::string &reason)
{
    got = 0;
    pollfd wanted { m_fd, POLLIN, 0 };
    const int ready = ::poll(&wanted, 1, waitMs);
    if (ready < 0 && errno == EINTR)
        return ReadResult::Nothing;
    if (ready < 0) {
        reason = std::strerror(errno);
        return ReadResult::Failed;
    }
    if (ready == 0)
        return ReadResult::Nothing;
    if ((wanted.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        reason = "the device is gone";
        return ReadResult::Failed;
    }
    const ssize_t bytes = ::read(m_fd, buffer, size);
    if (bytes < 0 && (errno == EAGAIN || errno == EINTR))
        return ReadResult::Nothing;
    if (bytes < 0) {
        reason = std::strerror(errno);
        return ReadResult::Failed;
    }
    got = static_cast<std::size_t>(bytes);
    return got == 0 ? ReadResult::Nothing : ReadResult::Report;
}

uint16_t HidLine::exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
    std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail)
{
    const std::vector<uint8_t> frame = encodeCsafeFrame(request);
    const std::optional<std::vector<uint8_t>> report = encodeHidReport(frame);
    if (!report) {
        detail = "the frame of " + std::to_string(frame.size()) + " bytes for " + m_node
            + " is longer than the largest report of " + std::to_string(kLargestMonitorReport)
            + " bytes";
        return kMonitorFrameTooLong;
    }
    if (m_fd < 0) {
        detail = m_node + " is not open";
        return kMonitorLinkFailed;
    }

    // A late reply or the monitor's own status frames from before are not this reply.
    uint8_t buffer[kReadBufferBytes];
    std::size_t got = 0;
    std::string reason;
    for (int stale = 0; stale < kMostStaleReports; ++stale) {
        const ReadResult read = readReport(buffer, sizeof buffer, 0, got, reason);
        if (read == ReadResult::Failed)
            return linkFailure("cannot read from", reason, detail);
        if (read == ReadResult::Nothing)
            break;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The handle does not block: a device that cannot take the report yet gets until the
    // deadline.
    while (::write(m_fd, report->data(), report->size()) < 0) {
        if (errno != EAGAIN && errno != EINTR)
            return linkFailure("cannot write to", std::strerror(errno), detail);
        pollfd writable { m_fd, POLLOUT, 0 };
        if (errno == EAGAIN && ::poll(&writable, 1, remainingMs(deadline)) == 0) {
            detail
                = "cannot send to " + m_node + " within " + std::to_string(timeout.count()) + " ms";
            return kMonitorTimeout;
        }
    }

    std::vector<uint8_t> received;
    CsafeReplyScan scan;
    for (;;) {
        scanCsafeReply(received, statusOnlyAnswers, scan);
        if (scan.state != CsafeReplyScan::State::Waiting
            || std::chrono::steady_clock::now() >= deadline)
            break;
        const ReadResult read
            = readReport(buffer, sizeof buffer, remainingMs(deadline), got, reason);
        if (read == ReadResult::Failed)
            return linkFailure("cannot read from", reason, detail);
        appendHidReportFrameBytes(buffer, got, received);
    }
    return csafeReplyResult(scan, received, m_node, timeout, reply, detail);
}

std::vector<std::string> hidrawNodes()
{
    initialiseHidapi();
    std::vector<std::string> nodes;
    const std::lock_guard lock(hidapiGlobalMutex());
    hid_device_info *devices = hid_enumerate(0, 0);
    for (const hid_device_info *device = devices; device; device = device->next) {
        // One node can show up once for each top-level collection.
        if (device->path && std::find(nodes.begin(), nodes.end(), device->path) == nodes.end())
            nodes.emplace_back(device->path);
    }
    hid_free_enumeration(devices);
    return nodes;
}

std::optional<HidDeviceStrings> hidDeviceStrings(const std::string &node)
{
    initialiseHidapi();
    std::optional<HidDeviceStrings> strings;
    const std::lock_guard lock(hidapiGlobalMutex());
    hid_device_info *devices = hid_enumerate(0, 0);
    for (const hid_device_info *device = devices; device && !strings; device = device->next) {
        if (device->path && node == device->path)
            strings = HidDeviceStrings { narrow(device->manufacturer_string),
                narrow(device->product_string), narrow(device->serial_number),
                device->release_number };
    }
    hid_free_enumeration(devices);
    return strings;
}

std::string notAMonitorText(const std::string &node)
{
    return node
        + " is not a rowing monitor: its report descriptor does not declare a monitor's reports";
}

std::optional<std::vector<uint8_t>> hidrawDescriptor(
    int fd, const std::string &node, std::string &detail)
{
    int size = 0;
    hidraw_report_descriptor descriptor {};
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) {
        detail = "cannot read the report descriptor of " + node + ": " + std::strerror(errno);
        return std::nullopt;
    }
    descriptor.size = static_cast<uint32_t>(std::clamp(size, 0, HID_MAX_DESCRIPTOR_SIZE));
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) {
        detail = "cannot read the report descriptor of " + node + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return std::vector<uint8_t>(descriptor.value, descriptor.value + descriptor.size);
}

std::optional<std::vector<uint8_t>> hidrawDescriptor(const std::string &node, std::string &detail)
{
    const std::string path = "/sys/class/hidraw/" + baseName(node) + "/device/report_descriptor";
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        detail = "cannot read the report descriptor of " + node + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> descriptor(kMostDescriptorBytes);
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(file, descriptor.data() + size, descriptor.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            detail = "cannot read the report descriptor of " + node + ": " + std::strerror(errno);
            ::close(file);
            return std::nullopt;
        }
        size += static_cast<std::size_t>(got);
        if (got == 0 || size == descriptor.size())
            break;
    }
    ::close(file);
    descriptor.resize(size);
    return descriptor;
}
