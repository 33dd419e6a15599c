// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UHIDDEVICE_H
#define UHIDDEVICE_H

#include "emulator/emulatoroptions.h"
#include "monitorlib/sim/rowingsession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class MonitorEmulator;

// A HID device made by the kernel's uhid driver: the kernel gives it a real hidraw node, and udev
// sees it come and go as a device plugged in and pulled out. A monitor is answered by
// powerhold-emulator's engine, in HID reports; any other device only takes its output reports.
// A thread of its own answers the kernel's events. Needs write access to /dev/uhid (root).
class UhidDevice
{
public:
    // The device is there once these return, and goes with the object.
    static std::unique_ptr<UhidDevice> createMonitor(
        int number, RowingSession session, const EmulatorOptions &options, std::string &error);
    static std::unique_ptr<UhidDevice> createKeyboard(int number, std::string &error);
    ~UhidDevice();
    UhidDevice(const UhidDevice &) = delete;
    UhidDevice &operator=(const UhidDevice &) = delete;

    // /dev/hidrawN, the node the kernel made for the device.
    std::string node() const { return m_node; }

private:
    UhidDevice() = default;
    bool create(int number, const char *descriptorHex, const char *name, std::string &error);
    bool awaitNode(std::string &error);
    void serve();
    void takeOutput(const uint8_t *data, std::size_t size);
    void sendInput(const std::vector<uint8_t> &report);
    void replyToRequest(uint32_t type, uint32_t id);

    int m_fd = -1;
    std::string m_uniq;
    std::string m_node;
    std::unique_ptr<MonitorEmulator> m_monitor; // none for a device that is no monitor
    std::vector<uint8_t> m_stream;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<bool> m_stop { false };
    std::thread m_server;
};

#endif // UHIDDEVICE_H
