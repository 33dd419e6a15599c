// SPDX-License-Identifier: GPL-3.0-or-later
#include "erg/pollreply.h"
#include "monitorlib/ble/blemonitor.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/csafe/pollframe.h"
#include "monitorlib/sim/rowingsession.h"
#include "monitorlib/sim/simulatedmonitor.h"

#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::vector<uint32_t> kPoll(kCsafePollCommand.begin(), kCsafePollCommand.end());
constexpr const char *kAddress = "C0:FF:EE:00:00:01";

// The Bluetooth side as a test plays it: it counts the requests for a connection, and the test
// reports to the readings what a rower would.
class ScriptedLink : public BleLink
{
public:
    explicit ScriptedLink(int &requests)
        : m_requests(requests)
    {
    }
    void connectInBackground() override { ++m_requests; }

private:
    int &m_requests;
};

// A monitor with a scripted link and a clock the test sets.
struct Fixture
{
    Clock::time_point now {};
    int requests = 0;
    BleReadings *readings = nullptr; // made with the link, at the first discovery
    BleMonitor monitor { [this](BleReadings &made) {
                            readings = &made;
                            return std::make_unique<ScriptedLink>(requests);
                        },
        [this] { return now; } };

    uint16_t discover()
    {
        uint16_t count = 99;
        const uint16_t result = monitor.discover(MonitorModel::KV20, 0, count);
        if (result == kMonitorOk && count != 1)
            return 0xFFFF;
        return result;
    }
    // Discovers, and connects the rower as the link would.
    void connect(const BleDeviceInformation &device
        = { kAddress, "Test Rower", "1.2.0", "rev B", "SN42", {}, {}, {} })
    {
        discover();
        readings->connected(device);
    }
    uint16_t poll(std::vector<uint32_t> &reply)
    {
        reply.clear();
        return monitor.command(0, kPoll, reply);
    }
    uint16_t poll()
    {
        std::vector<uint32_t> reply;
        return poll(reply);
    }
    QString error(uint16_t code) { return QString::fromStdString(*monitor.errorText(code)); }
};

std::vector<uint8_t> bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

// A Rower Data notification with distance, pace and power ("More Data" set: no stroke fields).
std::vector<uint8_t> rowerData(uint32_t metres, uint16_t secondsPer500m, int16_t watts)
{
    const auto power = static_cast<uint16_t>(watts);
    return { 0x2D, 0x00, uint8_t(metres), uint8_t(metres >> 8), uint8_t(metres >> 16),
        uint8_t(secondsPer500m), uint8_t(secondsPer500m >> 8), uint8_t(power),
        uint8_t(power >> 8) };
}

// The same without a pace: distance and power only.
std::vector<uint8_t> rowerDataWithoutPace(uint32_t metres, int16_t watts)
{
    const auto power = static_cast<uint16_t>(watts);
    return { 0x25, 0x00, uint8_t(metres), uint8_t(metres >> 8), uint8_t(metres >> 16),
        uint8_t(power), uint8_t(power >> 8) };
}

// One step of a rower's story: at atMs a notification arrives, or (without one) the poll is
// answered with `tenths` of a metre.
struct Step
{
    int atMs = 0;
    std::vector<uint8_t> notification;
    uint32_t tenths = 0;
};

Step arrives(int atMs, std::vector<uint8_t> notification)
{
    return { atMs, std::move(notification), 0 };
}

Step polled(int atMs, uint32_t tenths)
{
    return { atMs, {}, tenths };
}

// The reply with its readings blanked: what is left is its shape, block ids, lengths and units.
std::vector<uint32_t> shapeOf(std::vector<uint32_t> reply)
{
    for (const std::size_t valueAt : { 4, 5, 6, 7, 11, 12, 16, 17 })
        reply.at(valueAt) = 0;
    return reply;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class TestBleMonitor : public QObject
{
    Q_OBJECT

private slots:
    void replyMatchesSimulatedMonitor_data();
    void replyMatchesSimulatedMonitor();
    void discoveryReturnsAtOnce();
    void distanceBetweenNotifications_data();
    void distanceBetweenNotifications();
    void staleReadings_data();
    void staleReadings();
    void droppedConnectionAndReconnect();
    void identity_data();
    void identity();
    void otherCommands();
    void pollWhileNotified();
};

void TestBleMonitor::replyMatchesSimulatedMonitor_data()
{
    QTest::addColumn<double>("seconds"); // into the simulated rower's built-in session

    QTest::newRow("warming up") << 8.0;
    QTest::newRow("rowing") << 40.0;
    QTest::newRow("rowing on") << 90.0;
    QTest::newRow("resting") << 125.0;
}

// The simulated rower's readings sent as Rower Data give the reply that the simulated monitor
// gives, up to the coarser units of Rower Data: whole metres and whole seconds per 500 m.
void TestBleMonitor::replyMatchesSimulatedMonitor()
{
    QFETCH(double, seconds);

    Clock::time_point simulatedNow {};
    SimulatedMonitor simulated(RowingSession::builtIn(), [&simulatedNow] { return simulatedNow; });
    std::vector<uint32_t> expected;
    QCOMPARE(simulated.command(0, kPoll, expected), kMonitorOk);
    simulatedNow
        += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    expected.clear();
    QCOMPARE(simulated.command(0, kPoll, expected), kMonitorOk);
    const PollReadings want = decodePollReply(expected.data());

    Fixture ble;
    ble.connect();
    const uint16_t pace = want.pace == 0 ? kFtmsNoPace : uint16_t(std::lround(want.pace / 2.0));
    QCOMPARE(ble.readings->notified(rowerData(want.meters / 10, pace, int16_t(want.power))),
        std::string());
    std::vector<uint32_t> reply;
    QCOMPARE(ble.poll(reply), kMonitorOk);

    QCOMPARE(reply.size(), expected.size());
    QCOMPARE(shapeOf(reply), shapeOf(expected));
    const PollReadings got = decodePollReply(reply.data());
    QVERIFY2(got.meters <= want.meters && want.meters - got.meters < 10,
        qPrintable(QStringLiteral("%1 against %2").arg(got.meters).arg(want.meters)));
    QVERIFY2(std::abs(int(got.pace) - int(want.pace)) <= 1,
        qPrintable(QStringLiteral("%1 against %2").arg(got.pace).arg(want.pace)));
    QCOMPARE(got.power, want.power);
    QCOMPARE(splitStatus(ble.monitor.status()).state, splitStatus(simulated.status()).state);
}

void TestBleMonitor::discoveryReturnsAtOnce()
{
    Fixture ble;
    QCOMPARE(ble.discover(), kMonitorNotFound);
    QCOMPARE(ble.requests, 1);
    QCOMPARE(ble.error(kMonitorNotFound),
        QStringLiteral("No monitor found: looking for a Bluetooth rower"));
    ble.readings->searching("connecting to the Bluetooth rower C0:FF:EE:00:00:01");
    QCOMPARE(ble.discover(), kMonitorNotFound);
    QCOMPARE(ble.requests, 2);
    QCOMPARE(ble.error(kMonitorNotFound),
        QStringLiteral("No monitor found: connecting to the Bluetooth rower C0:FF:EE:00:00:01"));

    ble.readings->connected({ kAddress, {}, {}, {}, {}, {}, {}, {} });
    QCOMPARE(ble.discover(), kMonitorOk);
    uint16_t count = 99;
    QCOMPARE(ble.monitor.discover(MonitorModel::KV20, 1, count), kMonitorOk);
    QCOMPARE(count, 0);
    QCOMPARE(ble.requests, 2);
}

void TestBleMonitor::distanceBetweenNotifications_data()
{
    QTest::addColumn<std::vector<Step>>("steps");

    // 4 m a second: a pace of 125 s per 500 m.
    QTest::newRow("once a second")
        << std::vector<Step> { arrives(0, rowerData(100, 125, 150)), polled(250, 1010),
               polled(750, 1030), arrives(1000, rowerData(104, 125, 150)), polled(1250, 1050),
               polled(1750, 1070), arrives(2000, rowerData(108, 125, 150)), polled(2250, 1090) };
    QTest::newRow("twice a second") << std::vector<Step> { arrives(0, rowerData(100, 125, 150)),
        polled(250, 1010), arrives(500, rowerData(102, 125, 150)), polled(750, 1030),
        arrives(1000, rowerData(104, 125, 150)), polled(1250, 1050) };
    // 1.6 m a second in whole metres: every other notification repeats the figure before.
    QTest::newRow("a slow rower repeats its figure")
        << std::vector<Step> { arrives(0, rowerData(100, 312, 20)), polled(250, 1004),
               arrives(500, rowerData(100, 312, 20)), polled(750, 1012),
               arrives(1000, rowerData(101, 312, 20)), polled(1250, 1014),
               arrives(1500, rowerData(102, 312, 20)), polled(1750, 1024) };
    // 150 W is 3.77 m a second.
    QTest::newRow("speed from the power without a pace")
        << std::vector<Step> { arrives(0, rowerDataWithoutPace(100, 150)), polled(500, 1018),
               polled(1000, 1037) };
    QTest::newRow("the rower stops") << std::vector<Step> { arrives(0, rowerData(100, 125, 150)),
        polled(500, 1020), arrives(1000, rowerData(104, kFtmsNoPace, 0)), polled(1500, 1040),
        polled(2000, 1040) };
    QTest::newRow("a stop with a pace left standing")
        << std::vector<Step> { arrives(0, rowerData(100, 125, 150)), polled(500, 1020),
               arrives(1000, rowerData(104, 125, 0)), polled(1500, 1040) };
    QTest::newRow("silent for two seconds")
        << std::vector<Step> { arrives(0, rowerData(100, 125, 150)), polled(1000, 1040),
               polled(2000, 1080), polled(2500, 1080), polled(3500, 1080) };
    // The estimate had gone 0.6 m further than the rower's next figure: it waits there.
    QTest::newRow("a figure behind the estimate")
        << std::vector<Step> { arrives(0, rowerData(100, 125, 150)), polled(900, 1036),
               arrives(1000, rowerData(103, 125, 150)), polled(1100, 1036), polled(1250, 1040) };
    // The figure stands while the pace goes on: each notification says that the rower is still
    // short of its next whole metre, and the distance soon stands too.
    QTest::newRow("a figure that stands")
        << std::vector<Step> { arrives(0, rowerData(100, 125, 150)),
               arrives(1000, rowerData(100, 125, 150)), polled(1500, 1030),
               arrives(2000, rowerData(100, 125, 150)), polled(2500, 1030), polled(2750, 1040),
               arrives(3000, rowerData(100, 125, 150)), polled(3250, 1040), polled(3750, 1040) };
    QTest::newRow("the rower counts afresh")
        << std::vector<Step> { arrives(0, rowerData(500, 125, 150)), polled(500, 5020),
               arrives(1000, rowerData(0, 125, 150)), polled(1250, 10) };
}

// Between a rower's notifications the distance moves on at its speed, as the distance of a
// monitor that counts all the time does; the game takes a distance that stands for a stop.
void TestBleMonitor::distanceBetweenNotifications()
{
    QFETCH(std::vector<Step>, steps);

    Fixture ble;
    ble.connect();
    const Clock::time_point start = ble.now;
    for (const Step &step : steps) {
        ble.now = start + std::chrono::milliseconds(step.atMs);
        if (!step.notification.empty()) {
            QCOMPARE(ble.readings->notified(step.notification), std::string());
            continue;
        }
        std::vector<uint32_t> reply;
        QCOMPARE(ble.poll(reply), kMonitorOk);
        QCOMPARE(decodePollReply(reply.data()).meters, step.tenths);
    }
}

void TestBleMonitor::staleReadings_data()
{
    QTest::addColumn<QByteArrayList>("notifications"); // "ms:hex" each
    QTest::addColumn<int>("pollAtMs");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error"); // what the error text holds

    const QByteArray reading = "2d00 e80300 7800 8700";
    QTest::newRow("fresh") << QByteArrayList { "0:" + reading } << 1000 << 0 << "";
    QTest::newRow("oldest still good") << QByteArrayList { "0:" + reading } << 4000 << 0 << "";
    QTest::newRow("too old") << QByteArrayList { "0:" + reading } << 4001 << 10
                             << "The latest reading from the Bluetooth rower C0:FF:EE:00:00:01 "
                                "is 4.0 s old";
    QTest::newRow("silent for long")
        << QByteArrayList { "0:" + reading, "1000:" + reading } << 9000 << 10 << "is 8.0 s old";
    QTest::newRow("a later notification keeps it fresh")
        << QByteArrayList { "0:" + reading, "3500:0100" } << 7000 << 0 << "";
    QTest::newRow("nothing received since the connection")
        << QByteArrayList {} << 0 << 10
        << "No reading yet from the Bluetooth rower C0:FF:EE:00:00:01";
    QTest::newRow("a refused notification does not count")
        << QByteArrayList { "0:" + reading, "3500:2d00 e803" } << 7000 << 10
        << "its last notification was refused: a Rower Data notification of 4 bytes is shorter "
           "than the 9 that its flags announce";
}

// A rower that falls silent makes the poll fail as a silent monitor does.
void TestBleMonitor::staleReadings()
{
    QFETCH(QByteArrayList, notifications);
    QFETCH(int, pollAtMs);
    QFETCH(int, result);
    QFETCH(QString, error);

    Fixture ble;
    ble.connect();
    const Clock::time_point start = ble.now;
    for (const QByteArray &notification : notifications) {
        const QList<QByteArray> parts = notification.split(':');
        ble.now = start + std::chrono::milliseconds(parts[0].toInt());
        ble.readings->notified(bytes(parts[1]));
    }
    ble.now = start + std::chrono::milliseconds(pollAtMs);
    QCOMPARE(ble.poll(), result);
    if (result != kMonitorOk)
        QVERIFY2(ble.error(result).contains(error), qPrintable(ble.error(result)));
    // A silence is no reason to connect again.
    QCOMPARE(ble.requests, 1);
}

void TestBleMonitor::droppedConnectionAndReconnect()
{
    Fixture ble;
    ble.connect();
    QCOMPARE(ble.readings->notified(rowerData(1000, 120, 135)), std::string());
    std::vector<uint32_t> reply;
    QCOMPARE(ble.poll(reply), kMonitorOk);
    QCOMPARE(decodePollReply(reply.data()).power, 135u);

    // The drop fails the next poll at once, however fresh the reading was, and asks the link
    // for a new connection, since the program stops discovering once a monitor is found.
    ble.readings->disconnected("the Bluetooth rower C0:FF:EE:00:00:01 disconnected");
    QCOMPARE(ble.poll(), kMonitorTimeout);
    QCOMPARE(ble.error(kMonitorTimeout),
        QStringLiteral("No reading from a Bluetooth rower: the Bluetooth rower "
                       "C0:FF:EE:00:00:01 disconnected"));
    QCOMPARE(ble.requests, 2);
    std::optional<std::string> text;
    QCOMPARE(ble.monitor.identity(IdentityField::SerialNumber, 0, text), kMonitorNoUnit);

    // The next discovery asks again and says why there is no monitor.
    QCOMPARE(ble.discover(), kMonitorNotFound);
    QCOMPARE(ble.requests, 3);
    QCOMPARE(ble.error(kMonitorNotFound),
        QStringLiteral("No monitor found: the Bluetooth rower C0:FF:EE:00:00:01 disconnected"));

    // Reconnected: the readings start afresh, so nothing from before the drop answers.
    ble.readings->connected({ kAddress, "Test Rower", "1.3.0", "rev B", "SN42", {}, {}, {} });
    QCOMPARE(ble.discover(), kMonitorOk);
    QCOMPARE(ble.poll(), kMonitorTimeout);
    QCOMPARE(ble.readings->notified(rowerData(20, 150, 80)), std::string());
    QCOMPARE(ble.poll(reply), kMonitorOk);
    const PollReadings readings = decodePollReply(reply.data());
    QCOMPARE(readings.meters, 200u);
    QCOMPARE(readings.pace, 300u);
    QCOMPARE(readings.power, 80u);
    QCOMPARE(ble.monitor.identity(IdentityField::FirmwareVersion, 0, text), kMonitorOk);
    QCOMPARE(text, std::optional<std::string>("1.3.0"));
    QCOMPARE(ble.requests, 3);
}

void TestBleMonitor::identity_data()
{
    // The Device Information strings in the order firmware, hardware and software revision,
    // serial number, model number, manufacturer name; "~" for one the rower lacks.
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QString>("advertisedName");
    QTest::addColumn<QStringList>("identity"); // firmware, hardware, serial number

    QTest::newRow("all three") << QStringList { "4.1", "rev C", "~", "SN7", "~", "~" } << "Rower"
                               << QStringList { "4.1", "rev C", "SN7" };
    QTest::newRow("model number and manufacturer name") << QStringList { "~", "~", "~", "~", "RX-2",
        "Rowing Co" } << "Rower" << QStringList { "RX-2", "Rowing Co RX-2", kAddress };
    QTest::newRow("software revision, manufacturer name") << QStringList { "~", "~", "2.0.1", "~",
        "~", "Rowing Co" } << "Rower" << QStringList { "2.0.1", "Rowing Co", kAddress };
    QTest::newRow("model number alone") << QStringList { "~", "~", "~", "~", "RX-2", "~" }
                                        << "Rower" << QStringList { "RX-2", "RX-2", kAddress };
    QTest::newRow("no Device Information")
        << QStringList { "~", "~", "~", "~", "~", "~" } << "Test Rower"
        << QStringList { "Test Rower (C0:FF:EE:00:00:01)", "Test Rower (C0:FF:EE:00:00:01)",
               kAddress };
    QTest::newRow("not even a name") << QStringList { "~", "~", "~", "~", "~", "~" } << ""
                                     << QStringList { kAddress, kAddress, kAddress };
    QTest::newRow("empty and blank strings count as none") << QStringList { "", "  ", "~", "",
        "RX-2", "~" } << "Rower" << QStringList { "RX-2", "RX-2", kAddress };
}

// A rower has no identity command to fail: each field is its own Device Information string, or
// the best that it has in its place, as a monitor on USB gives its USB strings.
void TestBleMonitor::identity()
{
    QFETCH(QStringList, strings);
    QFETCH(QString, advertisedName);
    QFETCH(QStringList, identity);

    const auto string = [&strings](int i) -> std::optional<std::string> {
        if (strings[i] == QStringLiteral("~"))
            return std::nullopt;
        return strings[i].toStdString();
    };
    Fixture ble;
    ble.connect({ kAddress, advertisedName.toStdString(), string(0), string(1), string(3),
        string(2), string(4), string(5) });

    QStringList got;
    for (const IdentityField field : { IdentityField::FirmwareVersion,
             IdentityField::HardwareVersion, IdentityField::SerialNumber }) {
        std::optional<std::string> text;
        QCOMPARE(ble.monitor.identity(field, 0, text), kMonitorOk);
        QVERIFY(text);
        got << QString::fromStdString(*text);
    }
    QCOMPARE(got, identity);
    std::optional<std::string> text;
    QCOMPARE(ble.monitor.identity(IdentityField::SerialNumber, 1, text), kMonitorNoUnit);
}

void TestBleMonitor::otherCommands()
{
    Fixture ble;
    ble.connect();
    ble.readings->notified(rowerData(1, 120, 100));
    std::vector<uint32_t> reply;
    QCOMPARE(ble.monitor.command(0, { 0x80 }, reply), kMonitorBadCommand);
    QCOMPARE(ble.monitor.command(1, kPoll, reply), kMonitorNoUnit);
    QVERIFY(reply.empty());
    QCOMPARE(ble.monitor.command(0, kPoll, reply), kMonitorOk);
}

// The link notifies from its thread while the poll thread asks: every reply is one of the
// readings sent, whole (run under ThreadSanitizer too).
void TestBleMonitor::pollWhileNotified()
{
    Fixture ble;
    ble.connect();
    ble.readings->notified(rowerData(100, 100, 100));
    std::atomic<bool> stop { false };
    std::thread link([&ble, &stop] {
        for (uint16_t watts = 100; !stop.load(); watts = watts == 300 ? 100 : watts + 1)
            ble.readings->notified(rowerData(watts, watts, int16_t(watts)));
    });
    int polls = 0;
    for (; polls < 2000; ++polls) {
        std::vector<uint32_t> reply;
        if (ble.poll(reply) != kMonitorOk)
            break;
        const PollReadings readings = decodePollReply(reply.data());
        if (readings.power < 100 || readings.power > 300 || readings.pace != readings.power * 2)
            break;
    }
    stop.store(true);
    link.join();
    QCOMPARE(polls, 2000);
}

QTEST_GUILESS_MAIN(TestBleMonitor)
#include "tst_blemonitor.moc"
