// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AUTOMONITORSWITCH_H
#define AUTOMONITORSWITCH_H

#include "backendfactory.h"
#include "monitorbackend.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A monitor that turned up after start, and how the description of the monitor in use names it
// ("the monitor on USB at /dev/hidraw1").
struct LateMonitor
{
    std::shared_ptr<MonitorBackend> backend;
    std::string detail;
};

// Under "auto", while the simulated rower stands in: looks for a monitor on a thread of its own,
// at once and then at the pace of discovery, until a look finds one, and holds that one until
// the library switches to it. The caller never waits for a look, which may enumerate every HID
// device on the machine.
class AutoMonitorSwitch
{
public:
    // One look: the monitor found, or nothing. Runs on the switch's own thread.
    using Look = std::function<std::optional<LateMonitor>()>;

    // Discovery's pace: every seventh tick of 500 ms.
    static constexpr std::chrono::milliseconds kPace { 3500 };

    explicit AutoMonitorSwitch(Look look, std::chrono::milliseconds pace = kPace);
    // Ends the search, waiting for a look under way.
    ~AutoMonitorSwitch();
    AutoMonitorSwitch(const AutoMonitorSwitch &) = delete;
    AutoMonitorSwitch &operator=(const AutoMonitorSwitch &) = delete;

    // Starts the search, after waiting for the end of a run before, which stop() ended.
    void start();
    // Asks the search to end and waits for it: at most the look under way. The one way it ends.
    void stop();

    // Whether a look has found a monitor that has not been taken yet.
    bool found() const;
    // The monitor found, once; nothing before a look has found one.
    std::optional<LateMonitor> take();

private:
    void run();

    // The look, and with it a Bluetooth search that it keeps between looks, belongs to the
    // thread: it is only called there, and goes with the switch once the thread has ended.
    Look m_look;
    const std::chrono::milliseconds m_pace;

    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the search is to end
    std::optional<LateMonitor> m_found;
    std::unique_ptr<QThread> m_thread;
};

// One look as "auto" makes it at start: the monitor on USB that setting (named as the library's
// selection names it) would choose now; nothing while it would choose the simulated rower.
std::optional<LateMonitor> lookForMonitorOnUsb(const std::string &setting, const std::string &name);

// Whether BlueZ runs with an adapter switched on, asked of the system bus itself: Qt's
// Bluetooth would write to standard error that it finds none, which is no news to a rower who
// has no Bluetooth and never asked for it.
bool bluetoothSwitchedOn();

// Makes the monitor that looks for a Bluetooth rower, as "ble" does, or the refusal that says
// why there is none (its plugin cannot be loaded).
using BluetoothMaker = std::function<BackendChoice()>;

// The looks of "auto": on USB first, and then, while switchedOn says the computer's Bluetooth
// can scan, for a Bluetooth rower that offers Rower Data through the monitor that makeBluetooth
// makes at the first such look, whose central scans and connects in the background between looks
// and chooses the strongest rower heard, as "ble" does. A computer without Bluetooth, or with it
// switched off, is no news here: the look finds nothing and says nothing. A monitor that cannot
// be made is said once on standard error, and the looks go on on USB alone.
AutoMonitorSwitch::Look lookOnUsbAndBluetooth(AutoMonitorSwitch::Look usb,
    BluetoothMaker makeBluetooth, std::function<bool()> switchedOn = bluetoothSwitchedOn);

#endif // AUTOMONITORSWITCH_H
