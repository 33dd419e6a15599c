// SPDX-License-Identifier: GPL-3.0-or-later
#include "blecentral.h"

#include "monitorlib/libraryinterrupt.h"
#include "monitorlib/monitorerrors.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBle, "powerhold.ble", QtWarningMsg)

// How long a thread other than the main one waits for the main thread to make Qt's process-wide
// Bluetooth objects.
constexpr std::chrono::seconds kSettlingWait { 2 };

// One of them watches the kernel's Bluetooth management socket (where the process may open it:
// as root) with a timer that runs for a day. Made on a central's thread, that timer would
// outlive the thread, and the exit, on the main thread, could not stop it: Qt says "Timers
// cannot be stopped from another thread". Made on the main thread, it lives and goes there.
// Without BlueZ on the bus an agent would only complain that it is missing.
void makeProcessWideObjects()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.bluez")))
        return;
    const QBluetoothDeviceDiscoveryAgent makesThem;
}

const QBluetoothUuid kFitnessMachineService(quint16(0x1826));
const QBluetoothUuid kRowerData(quint16(0x2AD1));
const QBluetoothUuid kDeviceInformation(quint16(0x180A));
// The Device Information strings, and where each goes.
using InformationString = std::optional<std::string> BleDeviceInformation::*;
const std::pair<quint16, InformationString> kInformationStrings[] = {
    { 0x2A26, &BleDeviceInformation::firmwareRevision },
    { 0x2A27, &BleDeviceInformation::hardwareRevision },
    { 0x2A25, &BleDeviceInformation::serialNumber },
    { 0x2A28, &BleDeviceInformation::softwareRevision },
    { 0x2A24, &BleDeviceInformation::modelNumber },
    { 0x2A29, &BleDeviceInformation::manufacturerName },
};

// How long a scan looks, and how long connecting, reading the identity and subscribing may take.
constexpr int kScanMs = 10000;
constexpr int kConnectMs = 20000;
// While no rower is chosen, how long a scan listens after the first rower it hears, so that the
// others nearby are heard too: rowers advertise several times a second.
constexpr int kChoiceMs = 2000;

// The Fitness Machine Service's advertised data: a flags byte, then the machine types, of which
// bit 4 is a rower.
constexpr int kMachineTypeOffset = 1;
constexpr quint16 kRowerMachineType = 1U << 4;

std::string text(const QString &string)
{
    return string.toStdString();
}

// A rower's advertisement may leave the machine type out; one that gives it must name a rower.
bool advertisesRower(const QBluetoothDeviceInfo &info)
{
    if (!info.serviceUuids().contains(kFitnessMachineService))
        return false;
    const QByteArray data = info.serviceData(kFitnessMachineService);
    if (data.size() < kMachineTypeOffset + 2)
        return true;
    const quint16 types
        = quint8(data[kMachineTypeOffset]) | quint8(data[kMachineTypeOffset + 1]) << 8;
    return types & kRowerMachineType;
}

// What discovery reports for a failed scan: the computer's own side, which the rower can put
// right, or else no rower found. Without an adapter, BlueZ's backend names no error of its own.
uint16_t adapterError(QBluetoothDeviceDiscoveryAgent::Error error)
{
    if (error == QBluetoothDeviceDiscoveryAgent::PoweredOffError)
        return kMonitorAdapterOff;
    if (error == QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError
        || QBluetoothLocalDevice::allDevices().isEmpty())
        return kMonitorNoAdapter;
    return kMonitorNotFound;
}

// A controller that cannot measure a signal reports 127, "not available", which BlueZ passes on.
constexpr qint16 kSignalNotAvailable = 127;

// BlueZ also lists the devices it heard in earlier scans, without a signal, which Qt gives as 0.
bool signalKnown(const QBluetoothDeviceInfo &info)
{
    return info.rssi() != 0 && info.rssi() != kSignalNotAvailable;
}

// The signal strength in dBm; a device without one is the weakest of all.
int signalOf(const QBluetoothDeviceInfo &info)
{
    return signalKnown(info) ? info.rssi() : std::numeric_limits<int>::min();
}

// Device Information strings may carry trailing NULs.
std::string identityText(const QByteArray &value)
{
    QByteArray trimmed = value;
    while (trimmed.endsWith('\0'))
        trimmed.chop(1);
    return trimmed.toStdString();
}

} // namespace

BleCentral::BleCentral(std::string address, BleReadings &readings)
    : m_readings(readings)
    , m_target(QString::fromStdString(address).toUpper().toStdString())
{
    m_thread.setObjectName(QStringLiteral("Bluetooth rower"));
    m_context.moveToThread(&m_thread);
    m_thread.start();
}

BleCentral::~BleCentral()
{
    // The objects are destroyed in the thread itself, not left to m_context's destructor here:
    // a scan's timers may still run, and only their own thread may stop them.
    QMetaObject::invokeMethod(
        &m_context, [this] { destroyAll(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void BleCentral::settleProcessWideObjects()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() == application->thread()) {
        makeProcessWideObjects();
        return;
    }
    // Off the main thread, where the search of "auto" makes its monitor: the main thread makes
    // them between two of its events while this one waits, for a while, and no longer once the
    // program is on its way out, when the main thread may be waiting for this one.
    const auto made = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        application,
        [made] {
            makeProcessWideObjects();
            made->store(true);
        },
        Qt::QueuedConnection);
    const auto deadline = std::chrono::steady_clock::now() + kSettlingWait;
    while (!made->load() && !monitorLibraryInterrupted()
        && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(10);
}

void BleCentral::destroyAll()
{
    tearDown();
    // Those that tearDown left to be deleted later, too: the loop ends before it would.
    while (!m_context.children().isEmpty())
        delete m_context.children().constFirst();
}

void BleCentral::connectInBackground()
{
    QMetaObject::invokeMethod(
        &m_context, [this] { begin(); }, Qt::QueuedConnection);
}

std::string BleCentral::rowerName() const
{
    return m_target.empty() ? "a Bluetooth rower that offers Rower Data"
                            : "the Bluetooth rower " + m_target;
}

void BleCentral::begin()
{
    // A scan or a connection is already under way, or up.
    if (m_agent || m_attempt)
        return;
    const auto passedOver = m_passedOver.find(m_target);
    if (passedOver != m_passedOver.end()) {
        m_readings.disconnected(passedOver->second);
        return;
    }
    startScan();
}

void BleCentral::startScan()
{
    m_readings.searching("looking for " + rowerName());
    m_agent = new QBluetoothDeviceDiscoveryAgent(&m_context);
    m_agent->setLowEnergyDiscoveryTimeout(kScanMs);
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, &m_context,
        [this](const QBluetoothDeviceInfo &info) { considerDevice(info); });
    // A later advertisement may bring the services that the first one left out.
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, &m_context,
        [this](const QBluetoothDeviceInfo &info) { considerDevice(info); });
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, &m_context, [this] {
        if (!m_candidates.empty()) {
            chooseCandidate();
            return;
        }
        const std::string wanted = m_target.empty()
            ? "no Bluetooth rower that offers Rower Data was"
            : "the Bluetooth rower " + m_target + " was not";
        scanEnded(wanted + " found within " + std::to_string(kScanMs / 1000) + " s");
    });
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &m_context,
        [this](QBluetoothDeviceDiscoveryAgent::Error error) {
            scanEnded(
                "the Bluetooth scan failed: " + text(m_agent->errorString()), adapterError(error));
        });
    qCDebug(lcBle) << "Scanning for" << rowerName().c_str();
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void BleCentral::considerDevice(const QBluetoothDeviceInfo &info)
{
    if (m_attempt
        || !(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const std::string address = text(info.address().toString().toUpper());
    if (m_passedOver.count(address))
        return;
    if (!m_target.empty()) {
        if (address != m_target)
            return;
        qCDebug(lcBle) << "Found" << info.address().toString() << info.name();
        endScan();
        connectTo(info);
        return;
    }
    if (!advertisesRower(info))
        return;
    // A later advertisement brings a newer signal strength.
    m_candidates.insert_or_assign(address, info);
    if (m_choosing)
        return;
    m_choosing = new QTimer(&m_context);
    m_choosing->setSingleShot(true);
    QObject::connect(m_choosing, &QTimer::timeout, &m_context, [this] { chooseCandidate(); });
    m_choosing->start(kChoiceMs);
}

void BleCentral::chooseCandidate()
{
    if (m_candidates.empty())
        return;
    const auto strongest = std::max_element(m_candidates.begin(), m_candidates.end(),
        [](const auto &a, const auto &b) { return signalOf(a.second) < signalOf(b.second); });
    const QBluetoothDeviceInfo chosen = strongest->second;
    std::string choice = "the Bluetooth rower " + strongest->first;
    if (!chosen.name().isEmpty())
        choice += " \"" + text(chosen.name()) + "\"";
    if (m_candidates.size() == 1)
        choice += ", the only one heard";
    else if (!signalKnown(chosen))
        choice += ", one of " + std::to_string(m_candidates.size())
            + " rowers heard, none with a known signal";
    else
        choice += ", the strongest signal (" + std::to_string(chosen.rssi()) + " dBm) of "
            + std::to_string(m_candidates.size()) + " rowers heard";
    qCDebug(lcBle) << "Chose" << choice.c_str();
    // Said here, since which rower it took matters to a rower in a room with several.
    std::fprintf(stderr, "Powerhold: %s\n", choice.c_str());
    m_readings.chose(choice);
    endScan();
    connectTo(chosen);
}

void BleCentral::endScan()
{
    // The scan's signals no longer matter once a rower is chosen.
    m_agent->disconnect(&m_context);
    m_agent->stop();
    m_agent->deleteLater();
    m_agent = nullptr;
    if (m_choosing) {
        // Later: this may run in the timer's own signal.
        m_choosing->stop();
        m_choosing->deleteLater();
        m_choosing = nullptr;
    }
    m_candidates.clear();
}

void BleCentral::scanEnded(const std::string &why, uint16_t code)
{
    if (!m_agent)
        return;
    qCDebug(lcBle) << "Scan ended:" << why.c_str();
    endScan();
    m_readings.disconnected(why, code);
}

void BleCentral::connectTo(const QBluetoothDeviceInfo &info)
{
    m_deviceAddress = text(info.address().toString().toUpper());
    m_deviceName = text(info.name());
    m_readings.searching("connecting to the Bluetooth rower " + m_deviceAddress);
    m_attempt = new QObject(&m_context);
    m_controller = QLowEnergyController::createCentral(info, m_attempt);
    auto *const deadline = new QTimer(m_attempt);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, m_attempt, [this] {
        drop("the Bluetooth rower " + m_deviceAddress + " was not ready within "
            + std::to_string(kConnectMs / 1000) + " s");
    });
    QObject::connect(m_controller, &QLowEnergyController::connected, m_attempt,
        [this] { m_controller->discoverServices(); });
    QObject::connect(m_controller, &QLowEnergyController::discoveryFinished, m_attempt,
        [this] { servicesFound(); });
    QObject::connect(m_controller, &QLowEnergyController::errorOccurred, m_attempt, [this] {
        drop("the connection to the Bluetooth rower " + m_deviceAddress
            + " failed: " + text(m_controller->errorString()));
    });
    QObject::connect(m_controller, &QLowEnergyController::disconnected, m_attempt,
        [this] { drop("the Bluetooth rower " + m_deviceAddress + " disconnected"); });
    m_deadline = deadline;
    m_deadline->start(kConnectMs);
    m_controller->connectToDevice();
}

void BleCentral::servicesFound()
{
    m_fitness = m_controller->createServiceObject(kFitnessMachineService, m_attempt);
    if (!m_fitness) {
        passOver("the Bluetooth device " + m_deviceAddress + " offers no Fitness Machine Service");
        return;
    }
    QObject::connect(m_fitness, &QLowEnergyService::stateChanged, m_attempt,
        [this](QLowEnergyService::ServiceState state) {
            if (state == QLowEnergyService::RemoteServiceDiscovered)
                subscribe();
        });
    QObject::connect(m_fitness, &QLowEnergyService::characteristicChanged, m_attempt,
        [this](const QLowEnergyCharacteristic &characteristic, const QByteArray &value) {
            if (characteristic.uuid() == kRowerData)
                notified(value);
        });
    QObject::connect(m_fitness, &QLowEnergyService::descriptorWritten, m_attempt, [this] {
        m_subscribed = true;
        becomeReadyWhenDone();
    });
    QObject::connect(m_fitness, &QLowEnergyService::errorOccurred, m_attempt,
        [this](QLowEnergyService::ServiceError error) {
            drop("the Fitness Machine Service of the Bluetooth rower " + m_deviceAddress
                + " failed with error " + std::to_string(int(error)));
        });

    // Without Device Information, the identity reads give their errors later.
    m_information = m_controller->createServiceObject(kDeviceInformation, m_attempt);
    if (m_information) {
        const auto identityDone = [this] {
            m_identityDone = true;
            becomeReadyWhenDone();
        };
        QObject::connect(m_information, &QLowEnergyService::stateChanged, m_attempt,
            [identityDone](QLowEnergyService::ServiceState state) {
                if (state == QLowEnergyService::RemoteServiceDiscovered)
                    identityDone();
            });
        QObject::connect(m_information, &QLowEnergyService::errorOccurred, m_attempt,
            [identityDone] { identityDone(); });
        m_information->discoverDetails();
    } else {
        m_identityDone = true;
    }
    m_fitness->discoverDetails();
}

void BleCentral::subscribe()
{
    const QLowEnergyCharacteristic rowerData = m_fitness->characteristic(kRowerData);
    if (!rowerData.isValid()) {
        passOver("the Bluetooth device " + m_deviceAddress + " offers no Rower Data (0x2AD1)");
        return;
    }
    const QLowEnergyDescriptor configuration = rowerData.clientCharacteristicConfiguration();
    if (!configuration.isValid()) {
        passOver("the Rower Data of the Bluetooth device " + m_deviceAddress + " cannot notify");
        return;
    }
    m_fitness->writeDescriptor(configuration, QLowEnergyCharacteristic::CCCDEnableNotification);
}

void BleCentral::notified(const QByteArray &value)
{
    const std::string refusal
        = m_readings.notified(std::vector<uint8_t>(value.begin(), value.end()));
    if (!refusal.empty())
        qCWarning(lcBle) << "Refused from" << m_deviceAddress.c_str() << value.toHex(' ') << ":"
                         << refusal.c_str();
}

void BleCentral::becomeReadyWhenDone()
{
    if (m_ready || !m_subscribed || !m_identityDone)
        return;
    m_ready = true;
    m_deadline->stop();
    qCDebug(lcBle) << "Connected to" << m_deviceAddress.c_str();
    // Whatever happens to the connection, this is the rower of this run.
    m_target = m_deviceAddress;
    m_readings.connected(readDeviceInformation());
}

BleDeviceInformation BleCentral::readDeviceInformation() const
{
    BleDeviceInformation device;
    device.address = m_deviceAddress;
    device.advertisedName = m_deviceName;
    if (!m_information)
        return device;
    for (const auto &[uuid, field] : kInformationStrings) {
        const QLowEnergyCharacteristic characteristic
            = m_information->characteristic(QBluetoothUuid(uuid));
        if (characteristic.isValid())
            device.*field = identityText(characteristic.value());
    }
    return device;
}

void BleCentral::drop(const std::string &reason)
{
    if (!m_attempt)
        return;
    qCDebug(lcBle) << "Dropped:" << reason.c_str();
    tearDown();
    m_readings.disconnected(reason);
}

void BleCentral::passOver(const std::string &reason)
{
    const std::string why = reason + ", so it is no rower for this program";
    m_passedOver.insert_or_assign(m_deviceAddress, why);
    drop(why);
}

void BleCentral::tearDown()
{
    if (m_agent)
        endScan();
    if (!m_attempt)
        return;
    // Deleted later: this may run inside one of the attempt's own signals.
    m_controller->disconnect(m_attempt);
    if (m_fitness)
        m_fitness->disconnect(m_attempt);
    if (m_information)
        m_information->disconnect(m_attempt);
    m_controller->disconnectFromDevice();
    m_attempt->deleteLater();
    m_attempt = nullptr;
    m_controller = nullptr;
    m_deadline = nullptr;
    m_fitness = nullptr;
    m_information = nullptr;
    m_subscribed = false;
    m_identityDone = false;
    m_ready = false;
}
