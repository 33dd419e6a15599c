// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLECENTRAL_H
#define BLECENTRAL_H

#include "blelink.h"
#include "blereadings.h"
#include "monitorlib/monitorerrors.h"

#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QThread>

#include <map>
#include <string>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;
class QTimer;

// The Bluetooth LE central that finds a rower offering the Fitness Machine Service, connects,
// reads its Device Information and subscribes to its Rower Data, all in a thread of its own with
// its own event loop, since Qt's Bluetooth objects need one and the poll thread has none. What it
// learns goes to the monitor's BleReadings; it keeps one connection at a time and, once that is
// lost, waits for the next request before it looks again. Until a rower has connected, it takes
// the rower with the strongest signal among those it hears, and says so on standard error; from
// then on it looks only for that rower. A device that turns out to have no Rower Data is passed
// over for the rest of the run. The thread starts with the central and ends with it: its owner,
// the monitor, goes before the program exits, on every way out.
class BleCentral : public BleLink
{
public:
    // address: the rower to connect to; empty for the strongest that offers Rower Data.
    BleCentral(std::string address, BleReadings &readings);
    // Ends the connection and the thread. Not from m_thread.
    ~BleCentral() override;

    void connectInBackground() override;

    // Qt's Bluetooth keeps process-wide objects that the first discovery agent creates, in the
    // thread that creates it, and the process's exit destroys them on the main thread. Called
    // before any central exists, it makes them on the main thread: at once there, and from
    // another thread by asking the main thread and waiting up to two seconds, or until the
    // monitor library is interrupted. Does nothing without a QCoreApplication, or when BlueZ is
    // not on the system bus.
    static void settleProcessWideObjects();

private:
    // Everything below runs in m_thread.
    void begin();
    void startScan();
    void considerDevice(const QBluetoothDeviceInfo &info);
    // Once the rowers heard in the first moments of a scan have had their say: the strongest.
    void chooseCandidate();
    void endScan();
    void scanEnded(const std::string &why, uint16_t code = kMonitorNotFound);
    void connectTo(const QBluetoothDeviceInfo &info);
    void servicesFound();
    void subscribe();
    void notified(const QByteArray &value);
    void becomeReadyWhenDone();
    BleDeviceInformation readDeviceInformation() const;
    // Ends the connection or the attempt at one; the reason goes to the readings.
    void drop(const std::string &reason);
    // The same, and the device is never tried again: it is no rower.
    void passOver(const std::string &reason);
    void tearDown();
    // The last step in m_thread: every Bluetooth object goes there, where its timers run.
    void destroyAll();
    std::string rowerName() const;

    BleReadings &m_readings;
    // The rower to look for: the one asked for (empty: any), or once one has connected, that one.
    std::string m_target;
    // Devices with no Rower Data, by address, with the reason.
    std::map<std::string, std::string> m_passedOver;

    QThread m_thread;
    QObject m_context; // lives in m_thread; the Bluetooth objects are its children

    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    // Rowers heard in this scan while none is chosen yet, by address; the timer ends the wait.
    std::map<std::string, QBluetoothDeviceInfo> m_candidates;
    QTimer *m_choosing = nullptr;
    // One connection attempt: the controller, its services and its timer are children of it.
    QObject *m_attempt = nullptr;
    QLowEnergyController *m_controller = nullptr;
    QTimer *m_deadline = nullptr;
    QLowEnergyService *m_fitness = nullptr;
    QLowEnergyService *m_information = nullptr;
    std::string m_deviceAddress;
    std::string m_deviceName;
    bool m_subscribed = false;
    bool m_identityDone = false;
    bool m_ready = false;
};

#endif // BLECENTRAL_H
