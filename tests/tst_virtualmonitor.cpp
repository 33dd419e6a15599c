// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitorchoice.h"
#include "erg/monitorapi.h"
#include "monitorlib/csafe/pollframe.h"
#include "monitorlib/monitorlibrary.h"
#include "monitorlib/sim/rowingsession.h"
#include "monitorlib/sim/simulatedrower.h"
#include "monitorlib/sim/virtualmonitor.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// What one poll reply or one SimulatedRower shows, in the same whole-number units, so that the two
// can be compared field by field.
struct Readings
{
    uint32_t meters = 0;
    uint32_t pace = 0;
    uint32_t power = 0;
};

// Polls the monitor once and reads the reply as the poll thread does.
Readings poll(MonitorBackend &monitor)
{
    const std::vector<uint32_t> command(kCsafePollCommand.begin(), kCsafePollCommand.end());
    std::vector<uint32_t> reply;
    // A failed command or a reply of the wrong length gives all ones in each field, which no
    // expected reading equals. In setWhilePolling() such a power also breaks the limit of 396.
    if (monitor.command(0, command, reply) != 0 || reply.size() != kCsafePollReplyLength)
        return { ~0u, ~0u, ~0u };
    // Values lie in the reply one byte per element, lowest byte first. A power of 400 W arrives as
    // 144 and 1: 144 | 1 << 8 = 400.
    return { reply[4] | reply[5] << 8 | reply[6] << 16 | reply[7] << 24, reply[11] | reply[12] << 8,
        reply[16] | reply[17] << 8 };
}

// Reads the rower at the moment it was last advanced to, so advanceTo() has to come first.
Readings readingsOf(const SimulatedRower &rower)
{
    return { rower.meters(), rower.pace(), rower.power() };
}

} // namespace

// Checks the virtual monitor, whose power is set by hand, first on its own and then through the
// library. The tests of distance and pace give it a clock they move themselves, so a minute of
// rowing takes no real time, and two of them compare the result with a SimulatedRower on an
// equivalent session. One test runs on the monitor's default clock with two threads at once. The
// last goes through the library's global selection, which cleanup() resets after each test.
class TestVirtualMonitor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void leverFollowsTheSimulatedRower_data();
    void leverFollowsTheSimulatedRower();
    void powerChangedByHandMidway();
    void clockStartsAtTheFirstPoll();
    void setWhilePolling();
    void libraryHandsTheLeverOnlyForTheVirtualErg_data();
    void libraryHandsTheLeverOnlyForTheVirtualErg();
};

void TestVirtualMonitor::cleanup()
{
    installMonitorBackend(nullptr);
    selectMonitor(std::nullopt);
}

void TestVirtualMonitor::leverFollowsTheSimulatedRower_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<uint>("watts");

    // Percent of the gauge's 400 W scale.
    QTest::newRow("0 %: no stroke") << 0 << 0u;
    QTest::newRow("1 %") << 1 << 4u;
    QTest::newRow("20 %: the fixed challenge") << 20 << 80u;
    QTest::newRow("37 %") << 37 << 148u;
    QTest::newRow("99 %: the spin box's top") << 99 << 396u;
    QTest::newRow("100 %") << 100 << 400u;
}

// A lever held still for a minute gives what the simulated rower gives for a session of that
// steady power: the same power, pace and distance.
void TestVirtualMonitor::leverFollowsTheSimulatedRower()
{
    QFETCH(int, percent);
    QFETCH(uint, watts);

    auto now = std::chrono::steady_clock::time_point() + 1h;
    // The clock captures now by reference, so each later change of now is the time the monitor
    // sees.
    VirtualMonitor monitor([&now] { return now; });
    monitor.setPower(virtualErgWatts(percent));
    QCOMPARE(monitor.power(), double(watts));
    SimulatedRower rower(RowingSession({ { 0, double(watts) } }, RowingSession::End::Hold));

    // The first poll starts the monitor's clock: no distance yet, but the lever's power already
    // shows.
    const Readings first = poll(monitor);
    QCOMPARE(first.meters, 0u);
    QCOMPARE(first.power, watts);
    now += 20s;
    // This poll splits the minute into 20 s and 40 s. The distance must still equal that of the
    // rower, which covers the 60 s in one advance.
    poll(monitor);
    now += 40s;
    const Readings last = poll(monitor);
    rower.advanceTo(60);
    const Readings expected = readingsOf(rower);
    QCOMPARE(last.power, expected.power);
    QCOMPARE(last.pace, expected.pace);
    QCOMPARE(last.meters, expected.meters);
    QCOMPARE(monitor.status() & 0x0F, watts > 0 ? 5 : 1);
}

// A change of the lever between two polls counts from the moment it is made, not from the
// next poll.
void TestVirtualMonitor::powerChangedByHandMidway()
{
    auto now = std::chrono::steady_clock::time_point() + 1h;
    VirtualMonitor monitor([&now] { return now; });
    monitor.setPower(80);
    poll(monitor);
    now += 30s;
    monitor.setPower(200);
    now += 30s;
    const Readings readings = poll(monitor);

    // Two entries at 30 s make the power step from 80 to 200 W at that instant. Had the monitor
    // counted the change from the next poll, its distance would be that of 80 W for the whole
    // minute.
    SimulatedRower rower(
        RowingSession({ { 0, 80 }, { 30, 80 }, { 30, 200 } }, RowingSession::End::Hold));
    rower.advanceTo(60);
    const Readings expected = readingsOf(rower);
    QCOMPARE(readings.power, 200u);
    QCOMPARE(readings.pace, expected.pace);
    QCOMPARE(readings.meters, expected.meters);
}

void TestVirtualMonitor::clockStartsAtTheFirstPoll()
{
    auto now = std::chrono::steady_clock::time_point() + 1h;
    VirtualMonitor monitor([&now] { return now; });
    monitor.setPower(100);
    // The lever moves twice and 200 s pass before any poll, yet none of it may count as distance.
    now += 100s;
    monitor.setPower(120);
    now += 100s;
    QCOMPARE(poll(monitor).meters, 0u);
    // A clock that goes back covers no distance, nor takes any away.
    now -= 10s;
    QCOMPARE(poll(monitor).meters, 0u);
    // The clock now stands 10 s past the first poll, so distance must have built up even though it
    // went back in between.
    now += 20s;
    QVERIFY(poll(monitor).meters > 0);
}

// The window's thread moves the lever while the poll thread reads: every reply holds one
// setting whole, its pace that of its power, and the distance never goes back.
void TestVirtualMonitor::setWhilePolling()
{
    VirtualMonitor monitor;
    std::atomic<bool> done = false;
    std::thread hand([&monitor, &done] {
        // Percentages run from 0 to 99 and around again, so the power is a multiple of 4 W between
        // 0 and 396, which the check below relies on.
        for (int percent = 0; !done.load(); percent = (percent + 1) % 100)
            monitor.setPower(virtualErgWatts(percent));
    });
    uint32_t lastMeters = 0;
    for (int i = 0; i < 20000; ++i) {
        const Readings readings = poll(monitor);
        // A pace that does not belong to the power beside it would mean that a reply mixed two
        // settings.
        if (readings.power % 4 != 0 || readings.power > 396
            || readings.pace != paceReading(readings.power) || readings.meters < lastMeters) {
            done = true;
            // QFAIL returns from this function, and destroying a thread that is still joinable
            // ends the program, so the thread is stopped and joined first.
            hand.join();
            QFAIL(qPrintable(QStringLiteral("poll %1: power %2, pace %3, meters %4 after %5")
                                 .arg(i)
                                 .arg(readings.power)
                                 .arg(readings.pace)
                                 .arg(readings.meters)
                                 .arg(lastMeters)));
        }
        lastMeters = readings.meters;
    }
    done = true;
    hand.join();
}

void TestVirtualMonitor::libraryHandsTheLeverOnlyForTheVirtualErg_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<bool>("lever");

    QTest::newRow("virtual") << QByteArray("virtual") << true;
    // Simulated as well, but its power is not set by hand, so it offers no lever.
    QTest::newRow("sim") << QByteArray("sim") << false;
    QTest::newRow("none") << QByteArray("none") << false;
}

void TestVirtualMonitor::libraryHandsTheLeverOnlyForTheVirtualErg()
{
    QFETCH(QByteArray, setting);
    QFETCH(bool, lever);

    selectMonitorChoice({ QString::fromLocal8Bit(setting), MonitorSource::Environment }, QString());
    // The selection takes effect at init, so monitorInUse() is asked only afterwards.
    QCOMPARE(tkcmdsetDDI_init(), 0);
    const MonitorInUse inUse = monitorInUse();
    QCOMPARE(bool(inUse.setVirtualErgPower), lever);
    QCOMPARE(inUse.simulated, setting != "none");
    if (!lever)
        return;

    const uint32_t command[] = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
    uint32_t reply[64];
    uint16_t length = 0;
    QCOMPARE(tkcmdsetCSAFE_command(0, 5, command, &length, reply), 0);
    QCOMPARE(reply[16] | reply[17] << 8, 0u);
    // The lever takes a percentage: 25 % of 400 W reads back as 100 W.
    inUse.setVirtualErgPower(25);
    QCOMPARE(tkcmdsetCSAFE_command(0, 5, command, &length, reply), 0);
    QCOMPARE(reply[16] | reply[17] << 8, 100u);

    // Once the library has set up another monitor, the old lever moves nothing.
    selectMonitorChoice({ QStringLiteral("virtual"), MonitorSource::Environment }, QString());
    // Selecting the same setting again and calling init sets up a fresh monitor, whose power
    // starts at 0 W.
    QCOMPARE(tkcmdsetDDI_init(), 0);
    inUse.setVirtualErgPower(50);
    QCOMPARE(tkcmdsetCSAFE_command(0, 5, command, &length, reply), 0);
    QCOMPARE(reply[16] | reply[17] << 8, 0u);
    // A lever fetched after the new init reaches the current monitor: 50 % gives 200 W.
    monitorInUse().setVirtualErgPower(50);
    QCOMPARE(tkcmdsetCSAFE_command(0, 5, command, &length, reply), 0);
    QCOMPARE(reply[16] | reply[17] << 8, 200u);
}

QTEST_GUILESS_MAIN(TestVirtualMonitor)
#include "tst_virtualmonitor.moc"
