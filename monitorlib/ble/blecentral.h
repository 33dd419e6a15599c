// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLECENTRAL_H
#define BLECENTRAL_H

#include "blelink.h"
#include "blereadings.h"
#include "monitorlib/monitorerrors.h"

#include <QObject>
#include <QThread>

#include <mutex>
#include <string>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;
class QLowEnergyController;
class QLowEnergyService;
class QTimer;

// The Bluetooth LE central that finds a rower offering the Fitness Machine Service, connects,
// reads its Device Information and subscribes to its Rower Data, all in a thread of its own with
// its own event loop, since Qt's Bluetooth objects need one and the poll thread has none. What it
// learns goes to the monitor's BleReadings; it keeps one connection at a time and, once that is
// lost, waits for the next request before it looks again.
class BleCentral : public BleLink
{
public:
    // address: the rower to connect to; empty for the first that offers Rower Data.
    BleCentral(std::string address, BleReadings &readings);
    ~BleCentral() override;

    void connectInBackground() override;
    // Ends the connection and the thread, once; called from any thread but m_thread.
    void stop();

private:
    // Has the process's exit stop this central, should it still run then.
    void stopAtExit();

    // Everything below runs in m_thread.
    void begin();
    void startScan();
    void considerDevice(const QBluetoothDeviceInfo &info);
    void scanEnded(const std::string &why, uint16_t code = kMonitorNotFound);
    void connectTo(const QBluetoothDeviceInfo &info);
    void servicesFound();
    void subscribe();
    void notified(const QByteArray &value);
    void becomeReadyWhenDone();
    BleReadings::Identity readIdentity() const;
    // Ends the connection or the attempt at one; the reason goes to the readings.
    void drop(const std::string &reason);
    void tearDown();
    std::string rowerName() const;

    const std::string m_address;
    BleReadings &m_readings;

    QThread m_thread;
    QObject m_context; // lives in m_thread; the Bluetooth objects are its children
    std::mutex m_stopMutex;
    QMetaObject::Connection m_quitConnection;

    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    // One connection attempt: the controller, its services and its timer are children of it.
    QObject *m_attempt = nullptr;
    QLowEnergyController *m_controller = nullptr;
    QTimer *m_deadline = nullptr;
    QLowEnergyService *m_fitness = nullptr;
    QLowEnergyService *m_information = nullptr;
    std::string m_deviceAddress;
    bool m_subscribed = false;
    bool m_identityDone = false;
    bool m_ready = false;
};

#endif // BLECENTRAL_H
