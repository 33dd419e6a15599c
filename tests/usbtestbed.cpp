// SPDX-License-Identifier: GPL-3.0-or-later
#include "usbtestbed.h"

#include "emulator/monitoremulator.h"
#include "hiddescriptors.h"
#include "monitorlib/usb/hidreport.h"

#include <umockdev.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

// Puts mock USB HID devices on a umockdev test bed and plays the far end of their hidraw nodes.
// Adding a device describes it in sysfs, loads the ioctl answers for its node and keeps the test
// bed's end of that node in m_devices, keyed by path. For a monitor, a thread then turns the
// output reports read there into frame bytes, hands them to MonitorEmulator and writes the answers
// back as reports. Other devices have no thread, so their bytes stay queued until bytesReceived
// drains them. Removal and destruction join the thread before the device goes.
constexpr int kWaitMs = 20;
constexpr std::size_t kChunk = 512;

constexpr std::size_t kDescriptorCapacity = 4096; // of the kernel's hidraw_report_descriptor

// Gives the size as four bytes, lowest first, in hex: a descriptor of 300 bytes (0x012C) gives
// 2C010000.
std::string descriptorSizeHex(const char *descriptorHex)
{
    const unsigned size = static_cast<unsigned>(std::string(descriptorHex).size() / 2);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", size & 0xFF, (size >> 8) & 0xFF,
        (size >> 16) & 0xFF, size >> 24);
    return hex;
}

// The ioctls asked of a hidraw node: the descriptor's size, and the descriptor itself (the
// kernel's whole structure: the size, then the bytes padded to its capacity).
std::string hidrawIoctls(const std::string &node, const char *descriptorHex)
{
    const std::string size = descriptorSizeHex(descriptorHex);
    // Counted in bytes, while the text takes two digits for each: a 60-byte descriptor leaves 4036
    // bytes, so 8072 zeros. The descriptor must not be longer than the capacity, as the
    // subtraction is unsigned.
    const std::size_t padding = kDescriptorCapacity - std::string(descriptorHex).size() / 2;
    return "@DEV " + node + "\nHIDIOCGRDESCSIZE 0 " + size + "\nHIDIOCGRDESC 0 " + size
        + descriptorHex + std::string(2 * padding, '0') + "\n";
}

// A write may take only part of the bytes, so the loop goes on from where it ended. On an error
// the rest is dropped without a word to the caller.
void writeAll(int fd, const std::vector<uint8_t> &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

} // namespace

struct UsbTestbed::Device
{
    std::string syspath;
    std::string name; // hidrawN
    const char *handleDescriptorHex = nullptr; // what the node's handle gives
    int fd = -1; // the test bed's end of the node
    std::atomic<bool> stop { false };
    std::atomic<int> reports { 0 };
    std::thread server;

    // Runs on the device's own thread until stop is set. The monitor comes by value, so the thread
    // owns its engine and shares only the fields of Device.
    void serve(MonitorEmulator monitor)
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> stream;
        while (!stop) {
            pollfd wanted { fd, POLLIN, 0 };
            // The timeout lets the loop look at stop even when nothing is written, so an idle
            // thread ends within about 20 ms of being told to.
            if (::poll(&wanted, 1, kWaitMs) <= 0)
                continue;
            uint8_t chunk[kChunk];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                continue;
            // A read may end inside a report or bring several at once, so bytes gather in stream,
            // and what is not yet a whole report waits there for the next read.
            stream.insert(stream.end(), chunk, chunk + got);
            std::vector<uint8_t> report;
            while (takeHidOutputReport(stream, report)) {
                // Counted before the answer is written, so a caller that sees the new count may
                // still have to wait for the answer.
                ++reports;
                std::vector<uint8_t> frameBytes;
                appendHidReportFrameBytes(report.data(), report.size(), frameBytes);
                const double seconds
                    = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                          .count();
                for (const MonitorEmulator::Answer &answer :
                    monitor.receive(frameBytes.data(), frameBytes.size(), seconds))
                    for (const std::vector<uint8_t> &input : encodeHidAnswerReports(answer.bytes))
                        writeAll(fd, input);
            }
        }
    }
};

UsbTestbed::UsbTestbed()
    : m_testbed(umockdev_testbed_new())
{
    // The returned string belongs to the caller, so it is copied into m_root and then freed.
    gchar *root = umockdev_testbed_get_root_dir(m_testbed);
    m_root = root;
    g_free(root);
}

UsbTestbed::~UsbTestbed()
{
    // The threads use descriptors of the test bed, so they are joined before it is released.
    // Devices without a thread, and those already removed, are not joinable.
    for (auto &[node, device] : m_devices) {
        device->stop = true;
        if (device->server.joinable())
            device->server.join();
    }
    g_object_unref(m_testbed);
}

std::string UsbTestbed::add(int number, const char *descriptorHex, const char *name)
{
    return add(number, descriptorHex, descriptorHex, name);
}

std::string UsbTestbed::add(
    int number, const char *descriptorHex, const char *handleDescriptorHex, const char *name)
{
    auto device = std::make_unique<Device>();
    const std::string n = std::to_string(number);
    device->name = "hidraw" + n;
    const std::string usb = "/devices/pci0000:00/usb" + n + "/" + n + "-1";
    const std::string hid = usb + "/" + n + "-1:1.0/0003:1D50:6177." + n;
    device->syspath = "/sys" + usb;
    // Four entries, parent before child: USB device, interface, HID device, hidraw node. The
    // node's device link climbs two folders to the HID entry, which is where report_descriptor
    // lies.
    const std::string description = "P: " + usb
        + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1d50\nA: idProduct=6177\n"
          "A: manufacturer=Powerhold Tests\nA: product="
        + name + "\nA: serial=USB-" + n + "\nA: bcdDevice=0104\n\nP: " + usb + "/" + n
        + "-1:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\n\nP: " + hid
        + "\nE: SUBSYSTEM=hid\nE: HID_ID=0003:00001D50:00006177\nE: HID_NAME=" + name
        + "\nE: HID_UNIQ=USB-" + n + "\nH: report_descriptor=" + descriptorHex + "\n\nP: " + hid
        + "/hidraw/" + device->name + "\nN: " + device->name + "\nE: DEVNAME=/dev/" + device->name
        + "\nE: SUBSYSTEM=hidraw\nL: device=../../\n";
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed, description.c_str(), &error))
        throw std::runtime_error(error->message);

    const std::string node = "/dev/" + device->name;
    device->handleDescriptorHex = handleDescriptorHex;
    // The ioctls answer with the handle's descriptor while sysfs holds the other one, so the two
    // can differ for one node.
    loadIoctls(node, handleDescriptorHex);

    device->fd = umockdev_testbed_get_dev_fd(m_testbed, node.c_str());
    // Reports pass byte for byte only on a raw terminal.
    termios settings {};
    ::tcgetattr(device->fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(device->fd, TCSANOW, &settings);
    m_devices[node] = std::move(device);
    return node;
}

void UsbTestbed::loadIoctls(const std::string &path, const char *descriptorHex)
{
    const std::string file = m_root + "/" + std::to_string(++m_ioctlFiles) + ".ioctl";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // umockdev loads it.
    std::ofstream(file) << hidrawIoctls(path, descriptorHex);
    GError *error = nullptr;
    if (!umockdev_testbed_load_ioctl(m_testbed, path.c_str(), file.c_str(), &error))
        throw std::runtime_error(error->message);
}

std::string UsbTestbed::addMonitor(
    int number, RowingSession session, const EmulatorOptions &options)
{
    const std::string node = add(number, kMonitorDescriptorHex, "Test Rowing Monitor");
    Device &device = *m_devices[node];
    // Started last, once add has set fd and made the terminal raw. The thread keeps a pointer to
    // the Device, which stays in place because the map holds it by unique_ptr.
    device.server
        = std::thread(&Device::serve, &device, MonitorEmulator(std::move(session), options));
    return node;
}

std::string UsbTestbed::addKeyboardUnderMonitorEntries(int number)
{
    return add(number, kMonitorDescriptorHex, kKeyboardDescriptorHex, "Test Rowing Monitor");
}

void UsbTestbed::addLink(const std::string &link, const std::string &node)
{
    // The target is the bare name, hidraw3 for /dev/hidraw3, so the link resolves beside itself
    // within the test bed's folder and not in the real /dev.
    const std::string target = node.substr(node.rfind('/') + 1);
    if (::symlink(target.c_str(), (m_root + link).c_str()) != 0)
        throw std::runtime_error("cannot make the link " + link);
    // The test bed answers ioctls by the path a node was opened under, unlike a kernel.
    loadIoctls(link, m_devices.at(node)->handleDescriptorHex);
}

std::string UsbTestbed::addKeyboard(int number)
{
    return add(number, kKeyboardDescriptorHex, "Test Keyboard");
}

void UsbTestbed::remove(const std::string &node)
{
    // An unknown node throws std::out_of_range. The entry stays in m_devices after removal, so the
    // counts can still be asked for.
    Device &device = *m_devices.at(node);
    device.stop = true;
    if (device.server.joinable())
        device.server.join();
    umockdev_testbed_remove_device(m_testbed, device.syspath.c_str());
    // The test bed leaves the class link and the node behind; a kernel takes them away too.
    ::unlink((m_root + "/sys/class/hidraw/" + device.name).c_str());
    ::unlink((m_root + node).c_str());
}

int UsbTestbed::reportsReceived(const std::string &node) const
{
    return m_devices.at(node)->reports;
}

// Reads the waiting bytes away without blocking, so each call counts only what came since the last
// one. On a monitor it would compete with the serving thread for the same bytes.
std::size_t UsbTestbed::bytesReceived(const std::string &node)
{
    const Device &device = *m_devices.at(node);
    std::size_t total = 0;
    for (;;) {
        pollfd wanted { device.fd, POLLIN, 0 };
        if (::poll(&wanted, 1, 0) <= 0)
            return total;
        uint8_t chunk[kChunk];
        const ssize_t got = ::read(device.fd, chunk, sizeof chunk);
        if (got <= 0)
            return total;
        total += static_cast<std::size_t>(got);
    }
}
