// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef USBTESTBED_H
#define USBTESTBED_H

#include "emulator/emulatoroptions.h"
#include "monitorlib/sim/rowingsession.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

typedef struct _UMockdevTestbed UMockdevTestbed;

// HID devices on umockdev's test bed, for a program that runs with its preload library
// (umockdev-wrapper): each device has its hidraw node, its sysfs parents with the report
// descriptor and USB strings, and answers to the hidraw ioctls. A monitor is answered by
// powerhold-emulator's engine on a thread of its own, in HID reports; any other device only
// keeps count of the bytes written to it. The test bed lives in a temporary folder for as long
// as the object; its UMOCKDEV_DIR is set in this process's environment.
class UsbTestbed
{
public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed &) = delete;
    UsbTestbed &operator=(const UsbTestbed &) = delete;

    std::string rootDir() const { return m_root; }

    // Attach a device as /dev/hidrawN and return that path. A node number is never used twice
    // on one test bed.
    std::string addMonitor(int number, RowingSession session, const EmulatorOptions &options);
    std::string addKeyboard(int number);
    // A keyboard that has taken a node whose sysfs entries still describe a monitor, as when a
    // monitor is pulled out and a keyboard plugged in between a look and an open.
    std::string addKeyboardUnderMonitorEntries(int number);
    // A link to a device's node, as udev makes for a rule's SYMLINK.
    void addLink(const std::string &link, const std::string &node);
    // Pull the device out: its sysfs entries and node go, and its monitor stops answering.
    void remove(const std::string &node);

    // Output reports a monitor has read, and bytes written to any other device.
    int reportsReceived(const std::string &node) const;
    std::size_t bytesReceived(const std::string &node);

private:
    struct Device;
    std::string add(int number, const char *descriptorHex, const char *name);
    // descriptorHex in sysfs, handleDescriptorHex through the node's handle.
    std::string add(
        int number, const char *descriptorHex, const char *handleDescriptorHex, const char *name);
    void loadIoctls(const std::string &path, const char *descriptorHex);

    UMockdevTestbed *m_testbed = nullptr;
    std::string m_root;
    std::map<std::string, std::unique_ptr<Device>> m_devices;
    int m_ioctlFiles = 0;
};

#endif // USBTESTBED_H
