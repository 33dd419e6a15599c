// SPDX-License-Identifier: GPL-3.0-or-later
// The Bluetooth side of the BLE monitor against a mock BlueZ (python-dbusmock with
// tests/ble/ftmsrower.py) on a private D-Bus that stands in for the system bus: Qt's own
// central finds the rower, connects, reads its Device Information, subscribes to Rower Data and
// hears its notifications, all through the BlueZ D-Bus API.
#include "erg/pollreply.h"
#include "mockcalls.h"
#include "monitorlib/ble/blemonitor.h"
#include "monitorlib/csafe/pollframe.h"
#include "monitorlib/monitorerrors.h"
#include "standarderror.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr const char *kRower = "C0:FF:EE:00:00:01";
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// Where the mock BlueZ puts the rower's objects.
QString devicePath(const QString &address)
{
    return QStringLiteral("/org/bluez/hci0/dev_") + QString(address).replace(u':', u'_');
}
QString rowerDataPath(const QString &address)
{
    return devicePath(address) + QStringLiteral("/service0010/char0011");
}

const std::vector<uint32_t> kPoll(kCsafePollCommand.begin(), kCsafePollCommand.end());
// Connecting takes a few D-Bus round trips; a scan lasts at most 10 s.
constexpr int kConnectTimeoutMs = 15000;

// Between notifications the distance moves on from the rower's last figure at its speed, for at
// most about two seconds: at the 2:00/500 m and slower paces here, under 10 m (the poll reply
// counts tenths of a metre).
bool movedOnFrom(quint32 figure, quint32 meters)
{
    constexpr quint32 kTwoSecondsAtTheseRowersPace = 100;
    return meters >= figure && meters <= figure + kTwoSecondsAtTheseRowersPace;
}

uint16_t discover(BleMonitor &monitor)
{
    uint16_t count = 0;
    const uint16_t result = monitor.discover(MonitorModel::KV20, 0, count);
    return result == kMonitorOk && count != 1 ? 0xFFFF : result;
}

uint16_t poll(BleMonitor &monitor, PollReadings &readings)
{
    std::vector<uint32_t> reply;
    const uint16_t result = monitor.command(0, kPoll, reply);
    if (result == kMonitorOk && reply.size() == kCsafePollReplyLength)
        readings = decodePollReply(reply.data());
    return result;
}

// The power of a good reply; nothing for a failed poll.
std::optional<quint32> polledPower(BleMonitor &monitor)
{
    PollReadings readings;
    if (poll(monitor, readings) != kMonitorOk)
        return std::nullopt;
    return readings.power;
}

QString identity(BleMonitor &monitor, IdentityField field)
{
    std::optional<std::string> text;
    const uint16_t result = monitor.identity(field, 0, text);
    if (result != kMonitorOk)
        return QStringLiteral("error %1: %2")
            .arg(result)
            .arg(QString::fromStdString(monitor.errorText(result).value_or("")));
    return QString::fromStdString(text.value_or("(none)"));
}

// The bus and the mock end with the test, even when it crashes, so that nothing holds its output
// open.
void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool callOnBus(const QString &path, const QString &interface, const QString &method,
    const QVariantList &arguments = {})
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << method << "failed:" << reply.errorMessage();
    return reply.type() == QDBusMessage::ReplyMessage;
}

QVariant busProperty(const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({ interface, name });
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// The rower sends a Rower Data notification.
bool notify(const QString &address, const QByteArray &hex)
{
    return callOnBus(rowerDataPath(address), kMockInterface, QStringLiteral("UpdateProperties"),
        { QStringLiteral("org.bluez.GattCharacteristic1"),
            QVariantMap { { QStringLiteral("Value"), QByteArray::fromHex(hex) } } });
}

QVariant deviceProperty(const QString &address, const QString &name)
{
    return busProperty(devicePath(address), QStringLiteral("org.bluez.Device1"), name);
}

bool notifying(const QString &address)
{
    return busProperty(rowerDataPath(address), QStringLiteral("org.bluez.GattCharacteristic1"),
        QStringLiteral("Notifying"))
        .toBool();
}

// How often the program asked to connect to a device.
int connectCalls(const QString &address)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"),
        devicePath(address), kMockInterface, QStringLiteral("GetMethodCalls"));
    call.setArguments({ QStringLiteral("Connect") });
    return mockCallCount(QDBusConnection::systemBus().call(call));
}

// The signal of a device as the adapter hears it now.
bool setSignal(const QString &address, qint16 rssi)
{
    return callOnBus(devicePath(address), kMockInterface, QStringLiteral("UpdateProperties"),
        { QStringLiteral("org.bluez.Device1"),
            QVariantMap { { QStringLiteral("RSSI"), QVariant::fromValue(rssi) } } });
}

QJsonObject rower(const QString &address, const QString &name, int rssi, bool rowerData = true)
{
    return { { QStringLiteral("address"), address }, { QStringLiteral("name"), name },
        { QStringLiteral("rssi"), rssi }, { QStringLiteral("rowerData"), rowerData } };
}

// The rower ends the connection, as when it is switched off or goes out of range.
bool dropConnection(const QString &address)
{
    return callOnBus(
        devicePath(address), QStringLiteral("org.bluez.Device1"), QStringLiteral("Disconnect"));
}

} // namespace

class TestBleCentral : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void scanConnectAndNotify();
    void droppedConnectionAndReconnect();
    void missingIdentity_data();
    void missingIdentity();
    void chosenAddress();
    void adapterProblemsAreNamed_data();
    void adapterProblemsAreNamed();
    void strongestSignal();
    void noSignalToChooseBy();
    void sameRowerAgain();
    void noRowerData();

private:
    void startMock(const QJsonObject &parameters = {});

    QProcess m_bus;
    QProcess m_mock;
};

void TestBleCentral::initTestCase()
{
    endWithParent(m_bus);
    m_bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon did not start");
    QTRY_VERIFY(m_bus.canReadLine());
    const QByteArray address = m_bus.readLine().trimmed();
    // Both before the first use of the system bus in this process.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // Qt asks the running bluetoothd for its version to choose its BlueZ D-Bus backend; the
    // mock has no such process.
    qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");
}

void TestBleCentral::cleanupTestCase()
{
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestBleCentral::startMock(const QJsonObject &parameters)
{
    QStringList arguments { QStringLiteral("-m"), QStringLiteral("dbusmock"),
        QStringLiteral("--system"), QStringLiteral("--template"),
        QStringLiteral(POWERHOLD_BLE_MOCK) };
    if (!parameters.isEmpty())
        arguments << QStringLiteral("--parameters")
                  << QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact));
    endWithParent(m_mock);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.start(QStringLiteral(POWERHOLD_SYSTEM_PYTHON), arguments);
    QVERIFY2(m_mock.waitForStarted(), "the mock BlueZ did not start");
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("org.bluez")),
        10000);
}

void TestBleCentral::cleanup()
{
    m_mock.terminate();
    m_mock.waitForFinished();
    QTRY_VERIFY(!QDBusConnection::systemBus().interface()->isServiceRegistered(
        QStringLiteral("org.bluez")));
}

void TestBleCentral::scanConnectAndNotify()
{
    startMock();
    BleMonitor monitor { std::string() };

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(discover(monitor), kMonitorNotFound);
    QVERIFY2(clock.elapsed() < 200, "discovery waited for the scan");
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);
    qInfo("Found, connected and subscribed in %lld ms", clock.elapsed());

    QCOMPARE(busProperty(rowerDataPath(kRower), QStringLiteral("org.bluez.GattCharacteristic1"),
                 QStringLiteral("Notifying")),
        QVariant(true));
    QCOMPARE(identity(monitor, IdentityField::FirmwareVersion), QStringLiteral("1.2.0"));
    QCOMPARE(identity(monitor, IdentityField::HardwareVersion), QStringLiteral("rev B"));
    QCOMPARE(identity(monitor, IdentityField::SerialNumber), QStringLiteral("SN42"));

    PollReadings readings;
    QCOMPARE(poll(monitor, readings), kMonitorTimeout);
    // 1000 m at 2:00/500 m and 135 W, then the rest of the set in a second notification.
    QVERIFY(notify(kRower, "2c00 2c0c00 e80300 7800 8700"));
    QVERIFY(notify(kRower, "0108 2c01"));
    QTRY_COMPARE(poll(monitor, readings), kMonitorOk);
    QVERIFY2(movedOnFrom(10000u, readings.meters), qPrintable(QString::number(readings.meters)));
    QCOMPARE(readings.pace, 240u);
    QCOMPARE(readings.power, 135u);

    // A notification cut short changes nothing.
    QVERIFY(notify(kRower, "2c00 2c0c00 e803"));
    QVERIFY(notify(kRower, "2100 9600"));
    QTRY_COMPARE(polledPower(monitor), std::optional<quint32>(150));
    QCOMPARE(poll(monitor, readings), kMonitorOk);
    QVERIFY2(movedOnFrom(10000u, readings.meters), qPrintable(QString::number(readings.meters)));
}

void TestBleCentral::droppedConnectionAndReconnect()
{
    startMock();
    BleMonitor monitor { std::string() };
    discover(monitor);
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);
    QVERIFY(notify(kRower, "2d00 e80300 7800 8700"));
    PollReadings readings;
    QTRY_COMPARE(poll(monitor, readings), kMonitorOk);

    QVERIFY(dropConnection(kRower));
    // The first failed poll says why; it also asks for a new connection, which later polls
    // report as under way.
    QString error;
    QVERIFY(QTest::qWaitFor([&monitor, &error] {
        PollReadings ignored;
        if (poll(monitor, ignored) == kMonitorOk)
            return false;
        error = QString::fromStdString(monitor.errorText(kMonitorTimeout).value_or(""));
        return true;
    }));
    QVERIFY2(error.contains(QStringLiteral("C0:FF:EE:00:00:01 disconnected")), qPrintable(error));

    // The failed poll asked for a new connection; discovery finds it made.
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);
    qInfo("Connected again in %lld ms", clock.elapsed());
    QCOMPARE(poll(monitor, readings), kMonitorTimeout);
    QVERIFY(notify(kRower, "2d00 f40100 9600 5000"));
    QTRY_COMPARE(poll(monitor, readings), kMonitorOk);
    QVERIFY2(movedOnFrom(5000u, readings.meters), qPrintable(QString::number(readings.meters)));
    QCOMPARE(readings.pace, 300u);
    QCOMPARE(readings.power, 80u);
}

void TestBleCentral::missingIdentity_data()
{
    QTest::addColumn<QJsonObject>("strings");
    QTest::addColumn<QStringList>("expected"); // firmware, hardware, serial number

    QTest::newRow("model number and manufacturer name")
        << QJsonObject { { QStringLiteral("2a27"), "rev C" }, { QStringLiteral("2a24"), "RX-2" },
               { QStringLiteral("2a29"), "Rowing Co" } }
        << QStringList { "RX-2", "rev C", kRower };
    QTest::newRow("no Device Information") << QJsonObject {}
                                           << QStringList { "Test Rower (C0:FF:EE:00:00:01)",
                                                  "Test Rower (C0:FF:EE:00:00:01)", kRower };
}

// A rower without the three strings gives what it has in their place.
void TestBleCentral::missingIdentity()
{
    QFETCH(QJsonObject, strings);
    QFETCH(QStringList, expected);

    startMock({ { QStringLiteral("identity"), strings } });
    BleMonitor monitor { std::string() };
    discover(monitor);
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);

    const QStringList got { identity(monitor, IdentityField::FirmwareVersion),
        identity(monitor, IdentityField::HardwareVersion),
        identity(monitor, IdentityField::SerialNumber) };
    QCOMPARE(got, expected);
}

// ble:ADDRESS connects to that rower, however its address is written.
void TestBleCentral::chosenAddress()
{
    const QString address = QStringLiteral("C0:FF:EE:00:00:2A");
    startMock({ { QStringLiteral("address"), address } });
    BleMonitor monitor { address.toLower().toStdString() };
    discover(monitor);
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);
    QVERIFY(notify(address, "2100 6400"));
    PollReadings readings;
    QTRY_COMPARE(poll(monitor, readings), kMonitorOk);
    QCOMPARE(readings.power, 100u);
}

void TestBleCentral::adapterProblemsAreNamed_data()
{
    // A call on the mock that makes the computer's side fail, and the code discovery gives.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<int>("code");

    QTest::newRow("adapter switched off")
        << QStringLiteral("/org/bluez/hci0") << kMockInterface << QStringLiteral("UpdateProperties")
        << QVariantList { QStringLiteral("org.bluez.Adapter1"),
               QVariantMap { { QStringLiteral("Powered"), false } } }
        << int(kMonitorAdapterOff);
    QTest::newRow("no adapter") << QStringLiteral("/") << QStringLiteral("org.bluez.Mock")
                                << QStringLiteral("RemoveAdapterWithDevices")
                                << QVariantList { QStringLiteral("hci0") }
                                << int(kMonitorNoAdapter);
}

// A computer whose Bluetooth cannot scan says so through its own code, which the window turns
// into advice; the debug log's row for a failed discovery stays as it was.
void TestBleCentral::adapterProblemsAreNamed()
{
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(int, code);

    startMock();
    QVERIFY(callOnBus(path, interface, method, arguments));
    BleMonitor monitor { std::string() };
    QTRY_COMPARE_WITH_TIMEOUT(int(discover(monitor)), code, kConnectTimeoutMs);
    const QString reason = QString::fromStdString(monitor.errorText(code).value_or(""));
    QVERIFY2(reason.startsWith(QStringLiteral("The Bluetooth scan failed: ")), qPrintable(reason));
    QCOMPARE(QString::fromStdString(monitor.errorText(kMonitorNotFound).value_or("")),
        QStringLiteral("No monitor found: t") + reason.mid(1));
}

// Of several rowers in the room, the one with the strongest signal, named on standard error.
void TestBleCentral::strongestSignal()
{
    const QString far = QStringLiteral("C0:FF:EE:00:00:0A");
    const QString near = QStringLiteral("C0:FF:EE:00:00:0B");
    const QString remembered = QStringLiteral("C0:FF:EE:00:00:09");
    const QString unmeasured = QStringLiteral("C0:FF:EE:00:00:0C");
    // The far one has the lower address, so BlueZ's list of devices gives it first; the one
    // BlueZ remembers from an earlier scan has no signal at all, and the one whose signal the
    // controller could not measure has 127 ("not available").
    QJsonObject gone = rower(remembered, QStringLiteral("Gone Rower"), 0);
    gone.insert(QStringLiteral("rssi"), QJsonValue::Null);
    startMock({ { QStringLiteral("rowers"),
        QJsonArray { rower(far, QStringLiteral("Far Rower"), -80),
            rower(near, QStringLiteral("Near Rower"), -45), gone,
            rower(unmeasured, QStringLiteral("Unmeasured Rower"), 127) } } });
    BleMonitor monitor { std::string() };
    StandardErrorCapture standardError;
    discover(monitor);
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);
    const QByteArray said = standardError.text();

    QVERIFY(notifying(near));
    QCOMPARE(deviceProperty(far, QStringLiteral("Connected")), QVariant(false));
    const std::string choice = "the Bluetooth rower C0:FF:EE:00:00:0B \"Near Rower\", the "
                               "strongest signal (-45 dBm) of 4 rowers heard";
    QCOMPARE(monitor.chosenDevice(), choice);
    QVERIFY2(said.contains("Powerhold: " + QByteArray::fromStdString(choice) + "\n"), said);
    QCOMPARE(identity(monitor, IdentityField::SerialNumber), QStringLiteral("SN42"));
}

// Rowers whose signal no controller measured (127, as virtual controllers give every one) are
// all as weak as each other: one is taken, and the choice does not claim a strongest signal.
void TestBleCentral::noSignalToChooseBy()
{
    startMock({ { QStringLiteral("rowers"),
        QJsonArray { rower(QStringLiteral("C0:FF:EE:00:00:0A"), QStringLiteral("One Rower"), 127),
            rower(QStringLiteral("C0:FF:EE:00:00:0B"), QStringLiteral("Other Rower"), 127) } } });
    BleMonitor monitor { std::string() };
    discover(monitor);
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);
    const QString choice = QString::fromStdString(monitor.chosenDevice());
    QVERIFY2(choice.endsWith(QStringLiteral(", one of 2 rowers heard, none with a known signal")),
        qPrintable(choice));
}

// Once connected, the same rower is found again after a drop, whatever else advertises.
void TestBleCentral::sameRowerAgain()
{
    const QString first = QStringLiteral("C0:FF:EE:00:00:0B");
    const QString other = QStringLiteral("C0:FF:EE:00:00:0A");
    // The other one has the lower address, so BlueZ's list of devices gives it first.
    startMock({ { QStringLiteral("rowers"),
        QJsonArray { rower(other, QStringLiteral("Next Rower"), -70),
            rower(first, QStringLiteral("My Rower"), -50) } } });
    BleMonitor monitor { std::string() };
    discover(monitor);
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);
    QVERIFY(notifying(first));

    // The rower next door comes closer, or this one moves away, and the connection drops.
    QVERIFY(setSignal(other, -30));
    QVERIFY(setSignal(first, -85));
    QVERIFY(dropConnection(first));
    QTRY_VERIFY(discover(monitor) != kMonitorOk);
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, kConnectTimeoutMs);
    QCOMPARE(deviceProperty(first, QStringLiteral("Connected")), QVariant(true));
    QCOMPARE(connectCalls(other), 0);
    QVERIFY(notify(first, "2100 6400"));
    PollReadings readings;
    QTRY_COMPARE(poll(monitor, readings), kMonitorOk);
    QCOMPARE(readings.power, 100u);
}

// A fitness machine without Rower Data is tried once, then passed over for the rest of the run.
void TestBleCentral::noRowerData()
{
    const QString machine = QStringLiteral("C0:FF:EE:00:00:0C");
    const QString rowerAddress = QStringLiteral("C0:FF:EE:00:00:0D");
    startMock({ { QStringLiteral("rowers"),
        QJsonArray { rower(machine, QStringLiteral("Machine"), -40, false),
            rower(rowerAddress, QStringLiteral("Rower"), -75) } } });
    BleMonitor monitor { std::string() };
    // Each failed discovery asks again, as the program's ticks do.
    QTRY_COMPARE_WITH_TIMEOUT(discover(monitor), kMonitorOk, 2 * kConnectTimeoutMs);
    QVERIFY(notifying(rowerAddress));
    QCOMPARE(connectCalls(machine), 1);
    QVERIFY(monitor.chosenDevice().find("C0:FF:EE:00:00:0D") != std::string::npos);
}

QTEST_GUILESS_MAIN(TestBleCentral)
#include "tst_blecentral.moc"
