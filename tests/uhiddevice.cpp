// SPDX-License-Identifier: GPL-3.0-or-later
#include "uhiddevice.h"

#include "emulator/monitoremulator.h"
#include "hiddescriptors.h"
#include "monitorlib/usb/hidreport.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves both as the pause between two looks for the node and as the poll timeout in serve(), so
// it also bounds how long an idle server thread takes to notice m_stop.
constexpr int kWaitMs = 20;
// With steps of 20 ms this gives 500 tries; the error text in awaitNode() spells out the same 10
// s.
constexpr int kNodeWaitMs = 10000;
// The same identity as the devices on umockdev's test bed.
constexpr uint32_t kVendor = 0x1d50;
constexpr uint32_t kProduct = 0x6177;
constexpr uint32_t kRelease = 0x0104;

// Two digits make one byte, without separators: "0501" gives 0x05, 0x01. An odd last digit is
// dropped, and std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> fromHex(const char *hex)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

// One write carries one whole event, so a short count is a failure just as -1 is.
bool writeEvent(int fd, const uhid_event &event)
{
    return ::write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

// Copies at most capacity - 1 characters and leaves the last byte alone; the text ends in a null
// only because callers pass fields of a zeroed event.
void copyText(__u8 *to, std::size_t capacity, const std::string &text)
{
    std::strncpy(reinterpret_cast<char *>(to), text.c_str(), capacity - 1);
}

// The hidraw node whose HID device has this unique string, or nothing yet.
std::string hidrawNodeOf(const std::string &uniq)
{
    std::string node;
    DIR *folder = ::opendir("/sys/class/hidraw");
    if (!folder)
        return node;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind("hidraw", 0) != 0)
            continue;
        std::ifstream uevent("/sys/class/hidraw/" + name + "/device/uevent");
        for (std::string line; std::getline(uevent, line);) {
            // The whole line must match, so device 1 of process 4711, "USB-4711-1", is not taken
            // for "USB-4711-12".
            if (line == "HID_UNIQ=" + uniq)
                node = "/dev/" + name;
        }
    }
    ::closedir(folder);
    return node;
}

} // namespace

std::unique_ptr<UhidDevice> UhidDevice::createMonitor(
    int number, RowingSession session, const EmulatorOptions &options, std::string &error)
{
    std::unique_ptr<UhidDevice> device(new UhidDevice);
    // Set before create(), which starts the thread that reads m_monitor in takeOutput().
    device->m_monitor = std::make_unique<MonitorEmulator>(std::move(session), options);
    if (!device->create(number, kMonitorDescriptorHex, "Test Rowing Monitor", error))
        return nullptr;
    return device;
}

std::unique_ptr<UhidDevice> UhidDevice::createKeyboard(int number, std::string &error)
{
    std::unique_ptr<UhidDevice> device(new UhidDevice);
    // Without an emulator m_monitor stays null, and takeOutput() drops whatever is written to the
    // keyboard.
    if (!device->create(number, kKeyboardDescriptorHex, "Test Keyboard", error))
        return nullptr;
    return device;
}

UhidDevice::~UhidDevice()
{
    // The thread polls and reads m_fd, so it must have ended before the descriptor is closed. It
    // is not joinable when create() failed before starting it.
    m_stop = true;
    if (m_server.joinable())
        m_server.join();
    if (m_fd >= 0) {
        uhid_event event {};
        event.type = UHID_DESTROY;
        writeEvent(m_fd, event);
        ::close(m_fd);
    }
}

bool UhidDevice::create(int number, const char *descriptorHex, const char *name, std::string &error)
{
    m_fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        error = std::string("cannot open /dev/uhid: ") + std::strerror(errno);
        return false;
    }
    // Unique across the processes of one run, so the node is found by it.
    m_uniq = "USB-" + std::to_string(::getpid()) + "-" + std::to_string(number);
    const std::vector<uint8_t> descriptor = fromHex(descriptorHex);
    uhid_event event {};
    event.type = UHID_CREATE2;
    copyText(event.u.create2.name, sizeof event.u.create2.name, name);
    copyText(event.u.create2.phys, sizeof event.u.create2.phys, "usb-powerhold-tests/input0");
    copyText(event.u.create2.uniq, sizeof event.u.create2.uniq, m_uniq);
    event.u.create2.rd_size = static_cast<__u16>(descriptor.size());
    event.u.create2.bus = BUS_USB;
    event.u.create2.vendor = kVendor;
    event.u.create2.product = kProduct;
    event.u.create2.version = kRelease;
    std::memcpy(event.u.create2.rd_data, descriptor.data(), descriptor.size());
    if (!writeEvent(m_fd, event)) {
        error = std::string("cannot create a uhid device: ") + std::strerror(errno);
        return false;
    }
    // Started before the wait for the node, so that requests the kernel sends while it sets the
    // device up get their replies. If the wait fails, the destructor stops the thread again.
    m_server = std::thread(&UhidDevice::serve, this);
    return awaitNode(error);
}

bool UhidDevice::awaitNode(std::string &error)
{
    for (int waited = 0; waited < kNodeWaitMs; waited += kWaitMs) {
        const std::string node = hidrawNodeOf(m_uniq);
        struct stat status
        {
        };
        // The entry in /sys can appear before the node in /dev exists, so both are needed before
        // the path is handed out.
        if (!node.empty() && ::stat(node.c_str(), &status) == 0) {
            m_node = node;
            return true;
        }
        ::usleep(kWaitMs * 1000);
    }
    error = "the kernel made no hidraw node for " + m_uniq + " within 10 s";
    return false;
}

void UhidDevice::serve()
{
    while (!m_stop) {
        pollfd wanted { m_fd, POLLIN, 0 };
        // A timeout (0) and an error (-1) both lead back to the check of m_stop.
        if (::poll(&wanted, 1, kWaitMs) <= 0)
            continue;
        uhid_event event {};
        if (::read(m_fd, &event, sizeof event) <= 0)
            continue;
        switch (event.type) {
        case UHID_OUTPUT:
            takeOutput(event.u.output.data, event.u.output.size);
            break;
        case UHID_GET_REPORT:
            replyToRequest(UHID_GET_REPORT_REPLY, event.u.get_report.id);
            break;
        case UHID_SET_REPORT:
            replyToRequest(UHID_SET_REPORT_REPLY, event.u.set_report.id);
            break;
        default:
            break;
        }
    }
}

void UhidDevice::takeOutput(const uint8_t *data, std::size_t size)
{
    if (!m_monitor)
        return;
    // Bytes are gathered across events, and the loop below takes out reports until no further one
    // can be had; what remains waits for the next event.
    m_stream.insert(m_stream.end(), data, data + size);
    std::vector<uint8_t> report;
    while (takeHidOutputReport(m_stream, report)) {
        std::vector<uint8_t> frameBytes;
        appendHidReportFrameBytes(report.data(), report.size(), frameBytes);
        // Measured on the steady clock, so a change of the system time cannot make the emulator's
        // time jump.
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        for (const MonitorEmulator::Answer &answer :
            m_monitor->receive(frameBytes.data(), frameBytes.size(), seconds))
            for (const std::vector<uint8_t> &input : encodeHidAnswerReports(answer.bytes))
                sendInput(input);
    }
}

void UhidDevice::sendInput(const std::vector<uint8_t> &report)
{
    uhid_event event {};
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<__u16>(report.size());
    std::memcpy(event.u.input2.data, report.data(), report.size());
    writeEvent(m_fd, event);
}

// A monitor has no feature reports: a request for one fails at once instead of after the
// kernel's wait.
void UhidDevice::replyToRequest(uint32_t type, uint32_t id)
{
    uhid_event event {};
    event.type = type;
    if (type == UHID_GET_REPORT_REPLY) {
        event.u.get_report_reply.id = id;
        event.u.get_report_reply.err = EIO;
    } else {
        // The id repeats the one in the request, by which the kernel matches a reply to its
        // waiting caller.
        event.u.set_report_reply.id = id;
        event.u.set_report_reply.err = EIO;
    }
    writeEvent(m_fd, event);
}
