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
    void connect(const BleReadings::Identity &identity = { "1.2.0", "rev B", "SN42" })
    {
        discover();
        readings->connected(kAddress, identity);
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

// The reply with its readings blanked: what is left is its shape, block ids, lengths and units.
std::vector<uint32_t> shapeOf(std::vector<uint32_t> reply)
{
    for (const std::size_t valueAt : { 4, 5, 6, 7, 11, 12, 16, 17 })
        reply.at(valueAt) = 0;
    return reply;
}

} // namespace

class TestBleMonitor : public QObject
{
    Q_OBJECT

private slots:
    void replyMatchesSimulatedMonitor_data();
    void replyMatchesSimulatedMonitor();
    void discoveryReturnsAtOnce();
    void staleReadings_data();
    void staleReadings();
    void droppedConnectionAndReconnect();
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

    ble.readings->connected(kAddress, {});
    QCOMPARE(ble.discover(), kMonitorOk);
    uint16_t count = 99;
    QCOMPARE(ble.monitor.discover(MonitorModel::KV20, 1, count), kMonitorOk);
    QCOMPARE(count, 0);
    QCOMPARE(ble.requests, 2);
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
    ble.readings->connected(kAddress, { "1.3.0", "rev B", "SN42" });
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

// Each identity field comes from its own Device Information characteristic; a missing one is an
// error that names it, and the others still answer.
void TestBleMonitor::identity()
{
    Fixture ble;
    ble.connect({ "4.1", std::nullopt, "" });

    std::optional<std::string> text;
    QCOMPARE(ble.monitor.identity(IdentityField::FirmwareVersion, 0, text), kMonitorOk);
    QCOMPARE(text, std::optional<std::string>("4.1"));
    text.reset();
    QCOMPARE(ble.monitor.identity(IdentityField::HardwareVersion, 0, text), kMonitorBadReply);
    QCOMPARE(text, std::nullopt);
    QCOMPARE(ble.error(kMonitorBadReply),
        QStringLiteral("The Bluetooth rower C0:FF:EE:00:00:01 has no hardware revision (0x2A27) "
                       "in its Device Information"));
    QCOMPARE(ble.monitor.identity(IdentityField::SerialNumber, 0, text), kMonitorOk);
    QCOMPARE(text, std::optional<std::string>(""));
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
