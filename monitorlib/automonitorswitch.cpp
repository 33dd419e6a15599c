// SPDX-License-Identifier: GPL-3.0-or-later
#include "automonitorswitch.h"

#include "backendfactory.h"
#include "monitorerrors.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRegularExpression>

#include <cstdio>
#include <utility>

bool bluetoothSwitchedOn()
{
    const QString kBluez = QStringLiteral("org.bluez");
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kBluez))
        return false;
    const QDBusMessage listed
        = bus.call(QDBusMessage::createMethodCall(kBluez, QStringLiteral("/org/bluez"),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    if (listed.type() != QDBusMessage::ReplyMessage || listed.arguments().isEmpty())
        return false;
    static const QRegularExpression adapterNode(QStringLiteral("<node name=\"(hci[0-9]+)\""));
    for (const QRegularExpressionMatch &adapter :
        adapterNode.globalMatch(listed.arguments().constFirst().toString())) {
        QDBusMessage get = QDBusMessage::createMethodCall(kBluez,
            QStringLiteral("/org/bluez/") + adapter.captured(1),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({ QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered") });
        const QDBusMessage powered = bus.call(get);
        if (powered.type() == QDBusMessage::ReplyMessage && !powered.arguments().isEmpty()
            && powered.arguments().constFirst().value<QDBusVariant>().variant().toBool())
            return true;
    }
    return false;
}

AutoMonitorSwitch::AutoMonitorSwitch(Look look, std::chrono::milliseconds pace)
    : m_look(std::move(look))
    , m_pace(pace)
{
}

AutoMonitorSwitch::~AutoMonitorSwitch()
{
    stop();
}

void AutoMonitorSwitch::start()
{
    // QThread::start does nothing on a thread that still runs.
    stop();
    m_stopping = false;
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("Monitor search"));
    m_thread->start();
}

void AutoMonitorSwitch::stop()
{
    {
        // Under the lock, so that the thread cannot miss it between its check and its wait.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread)
        m_thread->wait();
}

bool AutoMonitorSwitch::found() const
{
    const std::lock_guard lock(m_mutex);
    return m_found.has_value();
}

std::optional<LateMonitor> AutoMonitorSwitch::take()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_found, std::nullopt);
}

void AutoMonitorSwitch::run()
{
    while (!m_stopping) {
        std::optional<LateMonitor> monitor = m_look();
        std::unique_lock lock(m_mutex);
        if (monitor) {
            m_found = std::move(monitor);
            return;
        }
        m_wake.wait_for(lock, m_pace, [this] { return m_stopping.load(); });
    }
}

std::optional<LateMonitor> lookForMonitorOnUsb(const std::string &setting, const std::string &name)
{
    // The factory's own choice, so that the monitor is set up, and described, as at start.
    BackendChoice choice = chooseMonitorBackend(setting.c_str(), name);
    if (!choice.backend || choice.backend->simulated())
        return std::nullopt;
    return LateMonitor { std::move(choice.backend), std::move(choice.detail) };
}

AutoMonitorSwitch::Look lookOnUsbAndBluetooth(
    AutoMonitorSwitch::Look usb, BluetoothMaker makeBluetooth, std::function<bool()> switchedOn)
{
    return [usb = std::move(usb), makeBluetooth = std::move(makeBluetooth),
               switchedOn = std::move(switchedOn), bluetooth = std::shared_ptr<MonitorBackend>(),
               made = false]() mutable -> std::optional<LateMonitor> {
        if (std::optional<LateMonitor> monitor = usb())
            return monitor;
        if ((made && !bluetooth) || !switchedOn())
            return std::nullopt;
        // Made once, at the first look that may scan, here off the window's thread: its plugin,
        // and Qt Bluetooth with it, are loaded only on a computer whose Bluetooth is on.
        if (!made) {
            made = true;
            BackendChoice choice = makeBluetooth();
            if (!choice.backend) {
                std::fprintf(stderr, "Powerhold: %s\n", choice.message.c_str());
                return std::nullopt;
            }
            bluetooth = std::move(choice.backend);
        }
        // Returns at once: it starts a scan when none is under way, and reports the rower once
        // one has connected. Its failures (no adapter, one switched off, no rower heard) stay
        // with it: the simulated rower goes on standing in.
        uint16_t count = 0;
        if (bluetooth->discover(MonitorModel::KV20, 0, count) != kMonitorOk || count == 0)
            return std::nullopt;
        std::string detail = bluetooth->chosenDevice();
        return LateMonitor { std::exchange(bluetooth, nullptr), std::move(detail) };
    };
}
