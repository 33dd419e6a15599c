// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidline.h"

#include "hiddescriptor.h"
#include "hidreport.h"
#include "monitorlib/csafe/csafeframe.h"
#include "monitorlib/csafe/csafereply.h"
#include "monitorlib/monitorerrors.h"

#include <libudev.h>
#include <linux/hidraw.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

// Outside text as plain ASCII: each other character, however many bytes UTF-8 gives it, is one
// "?".
std::string printable(const char *text)
{
    std::string out;
    for (; text && *text; ++text) {
        const auto byte = static_cast<unsigned char>(*text);
        if (byte >= 0x20 && byte < 0x7F)
            out += static_cast<char>(byte);
        else if ((byte & 0xC0) != 0x80) // not a continuation byte
            out += '?';
    }
    return out;
}

// One deleter with an overload for each libudev type, so that every early return drops the
// reference it holds.
struct UdevRelease
{
    void operator()(udev *context) const { udev_unref(context); }
    void operator()(udev_enumerate *enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_device *device) const { udev_device_unref(device); }
};
template <typename T> using UdevPointer = std::unique_ptr<T, UdevRelease>;

// Calls visit(node, device) for each hidraw device that udev knows, until it returns false. A
// context of its own on each call: libudev's objects are not to be shared between threads.
template <typename Visit> void forEachHidrawDevice(Visit visit)
{
    const UdevPointer<udev> context(udev_new());
    if (!context)
        return;
    // Declared after the context, so it is released before it.
    const UdevPointer<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "hidraw") < 0
        || udev_enumerate_scan_devices(enumeration.get()) < 0)
        return;
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get()))
    {
        // The device may have been unplugged since the scan; it then has no object or no node and
        // is passed over. The node text belongs to the device object, so a visitor that wants to
        // keep it must copy it before returning.
        const UdevPointer<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        const char *node = device ? udev_device_get_devnode(device.get()) : nullptr;
        if (node && !visit(node, device.get()))
            return;
    }
}

// For "/dev/hidraw3" this is "hidraw3"; a path without a slash comes back whole.
std::string baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Never negative, because poll() takes a negative timeout as a wait without end. Part of a
// millisecond is cut off, so the result can be 0 shortly before the deadline.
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

// Opens the node and keeps the handle only once its report descriptor has proved to be a
// monitor's. m_fd is set at the very end, so a line that counts as open has passed that check. On
// failure detail holds the message and the line stays closed.
uint16_t HidLine::open(std::string &detail)
{
    if (m_fd >= 0)
        return kMonitorOk;
    // Opening writes nothing.
    const int fd = ::open(m_node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Kept at once, since building the message may change errno before the tests below look at
        // it.
        const int error = errno;
        detail = "cannot open " + m_node + ": " + std::strerror(error);
        // A missing node and a refused permission get codes of their own, so the caller can tell
        // them from other failures.
        if (error == ENOENT || error == ENODEV || error == ENXIO)
            return kMonitorPortMissing;
        return error == EACCES || error == EPERM ? kMonitorPortDenied : kMonitorLinkFailed;
    }
    // The descriptor of the device behind this very handle: a node that another device has
    // taken since it was looked for, or a link to anything but a monitor, is never written to.
    const std::optional<std::vector<uint8_t>> descriptor = hidrawDescriptor(fd, m_node, detail);
    if (!descriptor || !isMonitorDescriptor(*descriptor)) {
        ::close(fd);
        // Without a descriptor, detail already holds the reason that hidrawDescriptor() wrote.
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
    // Resetting the handle lets close() be called twice, as happens when the destructor runs after
    // a link failure.
    m_fd = -1;
}

// Writes the message and closes the line, so after a failed read or write exchange() reports that
// the node is not open until open() succeeds again.
uint16_t HidLine::linkFailure(
    const std::string &doing, const std::string &reason, std::string &detail)
{
    detail = doing + " " + m_node + ": " + reason;
    close();
    return kMonitorLinkFailed;
}

// Waits up to waitMs for one report; 0 only looks. Nothing covers a timeout, an interrupting
// signal and an empty read, and got is 0 in each case, so callers can simply try again. Only
// Failed fills in reason.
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
    // poll() reports these flags even though only POLLIN was asked for.
    if ((wanted.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        reason = "the device is gone";
        return ReadResult::Failed;
    }
    const ssize_t bytes = ::read(m_fd, buffer, size);
    // The handle does not block, so a read can still come back empty-handed after poll() said
    // there was something to read.
    if (bytes < 0 && (errno == EAGAIN || errno == EINTR))
        return ReadResult::Nothing;
    if (bytes < 0) {
        reason = std::strerror(errno);
        return ReadResult::Failed;
    }
    got = static_cast<std::size_t>(bytes);
    return got == 0 ? ReadResult::Nothing : ReadResult::Report;
}

// Sends one request and collects its reply: it encodes the frame, reads off old reports, writes,
// then reads until the scan has a result or time runs out. A failed read or write closes the line,
// while running out of time leaves it open for the next request.
uint16_t HidLine::exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
    std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail)
{
    const std::vector<uint8_t> frame = encodeCsafeFrame(request);
    const std::optional<std::vector<uint8_t>> report = encodeHidReport(frame);
    // Checked before the device is touched, so a request that fits no report leaves the line as it
    // was.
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
        // A wait of 0 ends the loop as soon as no report is queued. The limit on its rounds keeps
        // a device that sends without pause from holding the request up for ever.
        const ReadResult read = readReport(buffer, sizeof buffer, 0, got, reason);
        if (read == ReadResult::Failed)
            return linkFailure("cannot read from", reason, detail);
        if (read == ReadResult::Nothing)
            break;
    }

    // Set after the old reports are read off, and shared by the write and the reply: time spent
    // waiting to send is taken from the time left for the answer.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The handle does not block: a device that cannot take the report yet gets until the
    // deadline.
    while (::write(m_fd, report->data(), report->size()) < 0) {
        if (errno != EAGAIN && errno != EINTR)
            return linkFailure("cannot write to", std::strerror(errno), detail);
        pollfd writable { m_fd, POLLOUT, 0 };
        // Only EAGAIN waits for room to write; after EINTR the write is repeated at once. A result
        // of 0 from poll() means the deadline came before the device could take the report.
        if (errno == EAGAIN && ::poll(&writable, 1, remainingMs(deadline)) == 0) {
            detail
                = "cannot send to " + m_node + " within " + std::to_string(timeout.count()) + " ms";
            return kMonitorTimeout;
        }
    }

    std::vector<uint8_t> received;
    CsafeReplyScan scan;
    for (;;) {
        // The scan comes before the deadline test, so bytes from the last read are still looked at
        // when time has just run out. A reply can be spread over several reports, which is why
        // received grows from round to round.
        scanCsafeReply(received, statusOnlyAnswers, scan);
        if (scan.state != CsafeReplyScan::State::Waiting
            || std::chrono::steady_clock::now() >= deadline)
            break;
        const ReadResult read
            = readReport(buffer, sizeof buffer, remainingMs(deadline), got, reason);
        if (read == ReadResult::Failed)
            return linkFailure("cannot read from", reason, detail);
        // When nothing was read, got is 0 and no bytes are passed on; the loop then goes back to
        // test the deadline.
        appendHidReportFrameBytes(buffer, got, received);
    }
    return csafeReplyResult(scan, received, m_node, timeout, reply, detail);
}

std::vector<std::string> hidrawNodes()
{
    std::vector<std::string> nodes;
    // Returning true each time keeps the walk going through all devices.
    forEachHidrawDevice([&](const char *node, udev_device * /*device*/) {
        nodes.emplace_back(node);
        return true;
    });
    return nodes;
}

// Nothing is returned when udev does not know the node. A node that is found but has neither a USB
// nor a HID parent gives strings left at their defaults.
std::optional<HidDeviceStrings> hidDeviceStrings(const std::string &node)
{
    std::optional<HidDeviceStrings> strings;
    forEachHidrawDevice([&](const char *found, udev_device *device) {
        // Compares the texts, since node is a std::string. Other devices are passed over, and the
        // walk stops at the match.
        if (node != found)
            return true;
        strings.emplace();
        // A parent belongs to its child: nothing to release.
        if (udev_device *usb
            = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
            strings->manufacturer = printable(udev_device_get_sysattr_value(usb, "manufacturer"));
            strings->product = printable(udev_device_get_sysattr_value(usb, "product"));
            strings->serialNumber = printable(udev_device_get_sysattr_value(usb, "serial"));
            const char *release = udev_device_get_sysattr_value(usb, "bcdDevice");
            // The attribute is hexadecimal without a prefix, hence base 16: "0110" becomes 0x0110.
            // A missing attribute gives 0.
            strings->release = release ? std::strtoul(release, nullptr, 16) : 0;
        } else if (udev_device *hid
            = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr)) {
            // Not on USB (Bluetooth, say): the name and unique id that the HID layer keeps.
            strings->product = printable(udev_device_get_property_value(hid, "HID_NAME"));
            strings->serialNumber = printable(udev_device_get_property_value(hid, "HID_UNIQ"));
        }
        return false;
    });
    return strings;
}

std::string notAMonitorText(const std::string &node)
{
    return node
        + " is not a rowing monitor: its report descriptor does not declare a monitor's reports";
}

// Asks the open handle itself, in two steps: first the descriptor's length, then its bytes.
std::optional<std::vector<uint8_t>> hidrawDescriptor(
    int fd, const std::string &node, std::string &detail)
{
    int size = 0;
    hidraw_report_descriptor descriptor {};
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) {
        detail = "cannot read the report descriptor of " + node + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The kernel reads this field as the number of bytes to copy, so it has to be set before the
    // second call. The clamp keeps that number within the fixed array of the structure, which the
    // copy at the end relies on.
    descriptor.size = static_cast<uint32_t>(std::clamp(size, 0, HID_MAX_DESCRIPTOR_SIZE));
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) {
        detail = "cannot read the report descriptor of " + node + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return std::vector<uint8_t>(descriptor.value, descriptor.value + descriptor.size);
}

// Reads the descriptor from sysfs by the node's name, so the device node itself is not opened.
std::optional<std::vector<uint8_t>> hidrawDescriptor(const std::string &node, std::string &detail)
{
    const std::string path = "/sys/class/hidraw/" + baseName(node) + "/device/report_descriptor";
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        detail = "cannot read the report descriptor of " + node + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Allocated at the largest size and cut down to what was read at the end.
    std::vector<uint8_t> descriptor(kMostDescriptorBytes);
    std::size_t size = 0;
    for (;;) {
        // A read may give only part of the file, so each one continues behind the bytes already
        // there until the end of the file or a full buffer.
        const ssize_t got = ::read(file, descriptor.data() + size, descriptor.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The message is built before the file is closed, because close() may change errno.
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
