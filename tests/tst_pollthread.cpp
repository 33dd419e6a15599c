// SPDX-License-Identifier: GPL-3.0-or-later
#include "erg/pollreply.h"
#include "erg/pollschedule.h"
#include "erg/pollthread.h"
#include "log/t5logger.h"
#include "logrows.h"
#include "scriptedmonitor.h"
#include "scriptedmonitortest.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using Reply = std::vector<uint32_t>;

// Distance 513, pace 500, power 150.
const Reply kExampleReply = { 0x1A, 0x07, 0xA3, 0x05, 0x01, 0x02, 0x00, 0x00, 0x00, 0xA6, 0x03,
    0xF4, 0x01, 0x24, 0xB4, 0x03, 0x96, 0x00, 0x58 };
// The same elements as the log prints them: two upper-case hex digits and a space for each, the
// last one included, so the closing bracket of the row follows directly. Readings are stored low
// byte first: 01 02 00 00 is 0x0201 = 513, F4 01 is 0x01F4 = 500 and 96 00 is 0x0096 = 150.
const QString kExampleHex
    = QStringLiteral("1A 07 A3 05 01 02 00 00 00 A6 03 F4 01 24 B4 03 96 00 58 ");

// Distance 70000 (0x011170), pace 300 (0x012C), power 260 (0x0104).
const Reply kSecondReply = { 0x1A, 0x07, 0xA3, 0x05, 0x70, 0x11, 0x01, 0x00, 0x00, 0xA6, 0x03, 0x2C,
    0x01, 0x24, 0xB4, 0x03, 0x04, 0x01, 0x58 };
// All three readings differ from the first example, so a reply that was not taken over shows up.
// The distance needs its third byte, and the power its second.
const QString kSecondHex
    = QStringLiteral("1A 07 A3 05 70 11 01 00 00 A6 03 2C 01 24 B4 03 04 01 58 ");

// Builds a full-length reply from index and value pairs. The elements not named hold 0xAA, so a
// decoder that reads a wrong position gets a visibly wrong number instead of a harmless zero.
// Indexes are not checked and must stay below kPollReplyLength.
Reply withElements(std::initializer_list<std::pair<int, uint32_t>> elements)
{
    Reply reply(kPollReplyLength, 0xAA);
    for (const auto &[index, value] : elements)
        reply[index] = value;
    return reply;
}

} // namespace

// Lets a Reply travel through the test data tables, which hold their cells as QVariant. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Reply)

class TestPollThread : public ScriptedMonitorTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void decode_data();
    void decode();
    void status_data();
    void status();
    void rawText();
    void nextPass_data();
    void nextPass();
    void roundTripEstimate();
    void pollingUntilACommandFails();
    void failingFirstCommand();
    void failedPassSleepsBeforeItEnds();
    void debugOffWritesNoRows();
    void pollsAgainAfterAFailure();
    void launchDuringTheLastPassPollsAgain();
    void stopRightAfterLaunch();
    void stopCutsTheSleepShort();
    void replyCountMovesWithEveryGoodReply();
    void destroyWhileRunning_data();
    void destroyWhileRunning();
};

// Qt Test calls this before each test function and again for each row of its data, so replies
// queued by one test do not reach the next. The tests rely on monitor and logger being ready from
// here on.
void TestPollThread::init()
{
    setUpMonitorAndLog();
}

void TestPollThread::cleanup()
{
    tearDownMonitor();
}

void TestPollThread::decode_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<quint32>("meters");
    QTest::addColumn<quint32>("pace");
    QTest::addColumn<quint32>("power");

    QTest::newRow("example") << kExampleReply << 513u << 500u << 150u;
    // Eight different bytes, so that any swap changes a result: elements 4 to 7 hold 04 03 02 01
    // and must decode to 0x01020304.
    QTest::newRow("byte order") << withElements({ { 4, 0x04 }, { 5, 0x03 }, { 6, 0x02 },
        { 7, 0x01 }, { 11, 0x06 }, { 12, 0x05 }, { 16, 0x08 }, { 17, 0x07 } })
                                << 0x01020304u << 0x0506u << 0x0708u;
    // With all bits set, a sign extension or a lost high byte would show in the result.
    QTest::newRow("largest") << withElements({ { 4, 0xFF }, { 5, 0xFF }, { 6, 0xFF }, { 7, 0xFF },
        { 11, 0xFF }, { 12, 0xFF }, { 16, 0xFF }, { 17, 0xFF } })
                             << 0xFFFFFFFFu << 0xFFFFu << 0xFFFFu;
    // The eight elements that carry readings are 0 and the rest stay 0xAA, so anything but 0 means
    // that a neighbouring element leaked in.
    QTest::newRow("other elements ignored") << withElements(
        { { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 }, { 11, 0 }, { 12, 0 }, { 16, 0 }, { 17, 0 } })
                                            << 0u << 0u << 0u;
}

void TestPollThread::decode()
{
    QFETCH(Reply, reply);
    QFETCH(quint32, meters);
    QFETCH(quint32, pace);
    QFETCH(quint32, power);

    // The decoder gets a bare pointer without a length, so the buffer must hold a whole reply.
    const PollReadings readings = decodePollReply(reply.data());
    QCOMPARE(readings.meters, meters);
    QCOMPARE(readings.pace, pace);
    QCOMPARE(readings.power, power);
}

void TestPollThread::status_data()
{
    QTest::addColumn<int>("statusByte");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("frameStatus");

    // The low four bits are the state and bits 4 and 5 the frame status: 0x25 is 10 0101 in
    // binary, hence 2 and 5.
    QTest::newRow("0x25") << 0x25 << 5 << 2;
    QTest::newRow("0xE5: bits 6 and 7 unused") << 0xE5 << 5 << 2;
    QTest::newRow("0x00") << 0x00 << 0 << 0;
    QTest::newRow("0x3F") << 0x3F << 15 << 3;
    // 0x1F9 loses bit 8 and leaves 0xF9, or 1111 1001: the low four bits give 9, bits 4 and 5 give
    // 3, and the top two are ignored.
    QTest::newRow("0x1F9: only the low byte") << 0x1F9 << 9 << 3;
}

void TestPollThread::status()
{
    QFETCH(int, statusByte);
    QFETCH(int, state);
    QFETCH(int, frameStatus);

    const PollStatus status = splitStatus(static_cast<quint16>(statusByte));
    QCOMPARE(status.state, state);
    QCOMPARE(status.frameStatus, frameStatus);
}

void TestPollThread::rawText()
{
    QCOMPARE(pollReplyText({ 5, 2 }, { 513, 500, 150 }, kExampleReply.data(), kPollReplyLength),
        QStringLiteral("State[5] Status[2] Meters[513] Pace[500] Power[150] Raw Data [ ")
            + kExampleHex + QLatin1Char(']'));
    // Readings print as signed 32-bit numbers; a bogus length shows no more than the buffer.
    const Reply full(80, 0x0F);
    // 80 elements are offered and 64 are printed, while the distance 0xFFFFFFFF comes out as -1.
    QCOMPARE(pollReplyText({ 0, 0 }, { 0xFFFFFFFF, 0, 0 }, full.data(), 80),
        QStringLiteral("State[0] Status[0] Meters[-1] Pace[0] Power[0] Raw Data [ ")
            + QStringLiteral("0F ").repeated(64) + QLatin1Char(']'));
}

void TestPollThread::nextPass_data()
{
    // Times in milliseconds from an arbitrary origin; -1 for no tick or no previous aim. Ticks
    // come every 500 ms from the last one.
    QTest::addColumn<int>("now");
    QTest::addColumn<int>("lastTick");
    QTest::addColumn<int>("roundTrip");
    QTest::addColumn<int>("previousAim");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("aim");

    // Without a tick there is nothing to aim ahead of: the pass starts one period after now, and
    // the round trip of 30 plays no part.
    QTest::newRow("no tick yet: one period") << 1000 << -1 << 30 << -1 << 1500 << 1500;
    // In the rows with a tick, the start lies the round trip plus 15 ms before the tick aimed at:
    // 1500 - 30 - 15 = 1455.
    QTest::newRow("next tick, one round trip ahead") << 1100 << 1000 << 30 << -1 << 1455 << 1500;
    // For the tick at 1500 the pass would have had to start at 1455, which is already past at
    // 1480, so it aims at 2000 and starts at 1955.
    QTest::newRow("next tick too close: the one after") << 1480 << 1000 << 30 << -1 << 1955 << 2000;
    QTest::newRow("reply landed early: not the same tick again")
        << 1490 << 1000 << 5 << 1500 << 1980 << 2000;
    QTest::newRow("tick seen late in the pass") << 1510 << 1500 << 30 << 1500 << 1955 << 2000;
    // The lead may be longer than what is left of this period: 2000 - 415 = 1585 is still ahead of
    // 1480, so no tick is skipped beyond the one already aimed at.
    QTest::newRow("slow monitor: once per tick") << 1480 << 1000 << 400 << 1500 << 1585 << 2000;
    // Here the tick at 2000 would need a start at 1385, before now, so the aim moves on to 2500
    // and the start to 2500 - 615 = 1885.
    QTest::newRow("slower than a tick: every other one")
        << 1480 << 1000 << 600 << 1500 << 1885 << 2500;
}

void TestPollThread::nextPass()
{
    QFETCH(int, now);
    QFETCH(int, lastTick);
    QFETCH(int, roundTrip);
    QFETCH(int, previousAim);
    QFETCH(int, start);
    QFETCH(int, aim);

    const auto at = [](int ms) { return PollClock::time_point(std::chrono::milliseconds(ms)); };
    // Turns the table's -1 into an empty optional; a time of 0 would still count as a time.
    const auto optionalAt = [&at](int ms) {
        return ms < 0 ? std::nullopt : std::optional<PollClock::time_point>(at(ms));
    };
    const PollPass pass = nextPollPass(at(now), optionalAt(lastTick), 500ms,
        std::chrono::milliseconds(roundTrip), optionalAt(previousAim));
    QCOMPARE(pass.start, at(start));
    QCOMPARE(pass.aim, at(aim));
    // A start in the past would mean a tick that can no longer be met in time.
    QVERIFY(pass.start >= at(now));
}

void TestPollThread::roundTripEstimate()
{
    RoundTripEstimate estimate;
    QCOMPARE(estimate.lead(), 0ms);
    // The first round trip counts with a wide deviation, until more show how even they are.
    estimate.add(40ms);
    // One sample of 40 ms gives a lead of three times its length. Fifty even samples of 30 ms then
    // have to bring it down to within 1 ms of the round trip itself.
    QCOMPARE(estimate.lead(), 120ms);
    for (int i = 0; i < 50; ++i)
        estimate.add(30ms);
    QVERIFY(estimate.lead() >= 30ms && estimate.lead() <= 31ms);
    // One late answer widens the lead beyond it.
    estimate.add(100ms);
    QVERIFY(estimate.lead() > 100ms);
}

// Runs a script of four passes through one thread: two good replies, one that is an element short,
// and a failing command that ends polling. The log rows, the readings kept and the calls made are
// then checked against that script.
void TestPollThread::pollingUntilACommandFails()
{
    monitor->queueReply(kExampleReply, 0x25);
    monitor->queueReply(kSecondReply, 0xE5);
    monitor->queueReply(Reply(kSecondReply.begin(), kSecondReply.end() - 1), 0x05);
    // The code is read as a signed 16-bit number: 0xFFF6 is 65526, and 65526 - 65536 = -10, as the
    // error row shows.
    monitor->queueCommandFailure(0xFFF6);
    constexpr auto kInterval = 20ms;

    PollThread thread;
    thread.setPollInterval(kInterval);
    QElapsedTimer clock;
    clock.start();
    thread.launch(logger.get());
    QVERIFY(thread.wait(10000));
    // Each of the four passes sleeps, the failed one included.
    QVERIFY(clock.elapsed() >= 4 * kInterval.count());

    const QString rx = QStringLiteral("T5Erg::PollThread->RX from KV: | ");
    // The short reply still gets its RX row, after the row about its length, with the 18 elements
    // that did arrive: chopped(3) takes the final "58 " off the text. Its status 0x05 gives state
    // 5 and frame status 0. The 0xE5 of the reply before it prints like 0x25, because its top two
    // bits are dropped.
    QCOMPARE(logRows(),
        (QStringList {
            rx + "State[5] Status[2] Meters[513] Pace[500] Power[150] Raw Data [ " + kExampleHex
                + "]",
            rx + "State[5] Status[2] Meters[70000] Pace[300] Power[260] Raw Data [ " + kSecondHex
                + "]",
            "T5Erg::PollThread->Unexpected data length returned from KV | &nbsp;",
            rx + "State[5] Status[0] Meters[70000] Pace[300] Power[260] Raw Data [ "
                + kSecondHex.chopped(3) + "]",
            "T5Erg::PollThread->Error (-10): UNKNOWN_ERR Unknown error code | &nbsp;",
            "T5Erg::PollThread->Exiting | &nbsp;",
        }));
    QCOMPARE(thread.meters(), 70000u);
    QCOMPARE(thread.pace(), 300u);
    QCOMPARE(thread.power(), 260u);
    QVERIFY(thread.isStopped());
    QCOMPARE(monitor->callCount("CSAFE_command"), 4);
    QCOMPARE(monitor->calls().front(), std::string("CSAFE_command(1A 01 A3 A6 B4)"));
    // The status is read after each command that succeeds, the short reply included, but not after
    // the failed one.
    QCOMPARE(monitor->callCount("CSAFE_get_status"), 3);
}

// The failed pass sleeps before the thread ends; polling counts as stopped from the failure on,
// and a stop request cuts that sleep short.
void TestPollThread::failingFirstCommand()
{
    monitor->queueCommandFailure(11);

    PollThread thread;
    // An interval of an hour makes the ten-second wait below a real test: the thread can end in
    // time only if the stop request wakes it.
    thread.setPollInterval(std::chrono::hours(1));
    thread.launch(logger.get());
    const QString errorRow = QStringLiteral(
        "T5Erg::PollThread->Error (11): LINK_ERR The link to the monitor failed | &nbsp;");
    QTRY_COMPARE(logRows(), QStringList { errorRow });
    // Stopped and running are different questions: after the failure polling counts as stopped,
    // yet the thread lives on until its sleep is over.
    QVERIFY(thread.isStopped());
    QVERIFY(thread.hasFailed());
    QVERIFY(thread.isRunning());
    QCOMPARE(logRows(), QStringList { errorRow });

    QVERIFY(!thread.requestStop()); // the failure has set the flag already
    QVERIFY(thread.wait(10000));
    QCOMPARE(logRows(), (QStringList { errorRow, "T5Erg::PollThread->Exiting | &nbsp;" }));
    QCOMPARE(thread.meters(), 0u);
    QCOMPARE(thread.pace(), 0u);
    QCOMPARE(thread.power(), 0u);
    QCOMPARE(monitor->callCount("CSAFE_command"), 1);
    QCOMPARE(monitor->callCount("CSAFE_get_status"), 0);
}

// Without a stop request the thread ends no sooner than one interval after a failed command.
void TestPollThread::failedPassSleepsBeforeItEnds()
{
    constexpr auto kInterval = 250ms;
    monitor->queueCommandFailure(11);

    PollThread thread;
    thread.setPollInterval(kInterval);
    QElapsedTimer clock;
    clock.start();
    thread.launch(logger.get());
    QVERIFY(thread.wait(10000));
    QVERIFY2(clock.elapsed() >= kInterval.count(),
        qPrintable(QStringLiteral("ended after %1 ms").arg(clock.elapsed())));
    QCOMPARE(logRows().last(), QStringLiteral("T5Erg::PollThread->Exiting | &nbsp;"));
    QCOMPARE(monitor->callCount("CSAFE_command"), 1);
}

void TestPollThread::debugOffWritesNoRows()
{
    monitor->queueReply(kExampleReply, 0x25);
    // A reply of 17 elements must leave the readings alone. Were it decoded, its 0x01 bytes would
    // turn the distance into 0x01010101 instead of the 513 from the reply before.
    monitor->queueReply(Reply(17, 0x01));
    monitor->queueCommandFailure(11);

    // Without the debug log the thread has no logger at all: any row would crash.
    PollThread thread;
    thread.setPollInterval(1ms);
    thread.launch();
    QVERIFY(thread.wait(10000));

    QCOMPARE(logRows(), QStringList());
    QCOMPARE(thread.meters(), 513u);
    QCOMPARE(thread.pace(), 500u);
    QCOMPARE(thread.power(), 150u);
    QCOMPARE(monitor->callCount("CSAFE_command"), 3);
    QCOMPARE(monitor->callCount("CSAFE_get_status"), 2);
}

void TestPollThread::pollsAgainAfterAFailure()
{
    monitor->queueCommandFailure(11);
    PollThread thread;
    thread.setPollInterval(1ms);
    thread.launch();
    QVERIFY(thread.wait(10000));
    // The flag stays set once the thread has ended, so the next challenge may start it again.
    QVERIFY(thread.isStopped());
    QVERIFY(!thread.requestStop());

    monitor->setReadings(2000, 400, 90);
    thread.launch();
    QTRY_COMPARE(thread.power(), 90u);
    QCOMPARE(thread.meters(), 2000u);
    // The second launch has to clear the flag that the failure left set, or the new run would end
    // after its first pass.
    QVERIFY(!thread.isStopped());
    QVERIFY(thread.requestStop());
    QVERIFY(thread.wait(10000));
    QVERIFY(thread.isStopped());
}

void TestPollThread::launchDuringTheLastPassPollsAgain()
{
    monitor->queueCommandFailure(11);
    PollThread thread;
    thread.setPollInterval(std::chrono::hours(1));
    thread.launch();
    QTRY_VERIFY(thread.hasFailed());
    QVERIFY(thread.isStopped());
    QVERIFY(thread.isRunning());

    // The failed run is still sleeping out its pass when the next challenge launches polling:
    // the launch ends that sleep and polls again, rather than being lost or waiting for it.
    monitor->setReadings(2000, 400, 90);
    thread.launch();
    QTRY_COMPARE(thread.power(), 90u);
    QVERIFY(!thread.hasFailed());
    QVERIFY(!thread.isStopped());
    // One command failed in the first run and one succeeded in the second. The hour-long interval
    // keeps a third from being sent before this check.
    QCOMPARE(monitor->callCount("CSAFE_command"), 2);
    QVERIFY(thread.requestStop());
    QVERIFY(thread.wait(10000));
    QCOMPARE(logRows(), QStringList());
}

void TestPollThread::stopRightAfterLaunch()
{
    monitor->setReadings(10, 300, 100);
    PollThread thread;
    thread.setPollInterval(1ms);
    thread.launch(logger.get());
    // Made before the thread may even have entered its loop: it must not be overwritten.
    QVERIFY(thread.requestStop());
    QVERIFY(thread.wait(10000));
    // How many passes the thread made before the request came is up to the scheduler.
    QVERIFY(monitor->callCount("CSAFE_command") >= 1);
    QCOMPARE(logRows().last(), QStringLiteral("T5Erg::PollThread->Exiting | &nbsp;"));
}

// A stop request during the sleep ends the thread at once, without another command.
void TestPollThread::stopCutsTheSleepShort()
{
    monitor->setReadings(513, 500, 150);
    PollThread thread;
    thread.setPollInterval(std::chrono::hours(1));
    thread.launch(logger.get());
    // Once the first reply is counted, what remains of the pass is its sleep of an hour, so the
    // stop request meets the thread there or on its way there.
    QTRY_COMPARE(thread.replyCount(), 1u);
    QVERIFY(thread.requestStop());
    // The flag is set already, so a repeated request reports false.
    QVERIFY(!thread.requestStop());
    QVERIFY(thread.wait(10000));

    QCOMPARE(monitor->callCount("CSAFE_command"), 1);
    const QStringList rows = logRows();
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.first().startsWith("T5Erg::PollThread->RX from KV: | State[5] Status[0] "
                                    "Meters[513] Pace[500] Power[150]"));
    QCOMPARE(rows.last(), QStringLiteral("T5Erg::PollThread->Exiting | &nbsp;"));
    QVERIFY(thread.isStopped());
}

void TestPollThread::replyCountMovesWithEveryGoodReply()
{
    // The same readings twice, a reply of the wrong length, the same readings again.
    monitor->queueReply(kExampleReply);
    monitor->queueReply(kExampleReply);
    monitor->queueReply(Reply(18, 0x01));
    monitor->queueReply(kExampleReply);
    monitor->queueCommandFailure(11);
    PollThread thread;
    thread.setPollInterval(1ms);
    thread.launch();
    QVERIFY(thread.wait(10000));
    // Equal readings still count as new replies, so a reader can tell a steady rower from a silent
    // monitor. The reply of 18 elements and the failed command do not count: five passes give 3.
    QCOMPARE(thread.replyCount(), 3u);
    QCOMPARE(thread.power(), 150u);
    QVERIFY(thread.hasFailed());
}

void TestPollThread::destroyWhileRunning_data()
{
    QTest::addColumn<bool>("waitForPolls");
    QTest::newRow("while polling") << true;
    QTest::newRow("just started") << false;
}

void TestPollThread::destroyWhileRunning()
{
    QFETCH(bool, waitForPolls);
    // QThread reports an object destroyed while its thread still runs with this text. Failing on
    // it catches a destructor that does not wait for the thread.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Destroyed while thread")));
    monitor->setReadings(10, 300, 100);

    auto thread = std::make_unique<PollThread>();
    thread->setPollInterval(1ms);
    thread->launch(logger.get());
    if (waitForPolls)
        QTRY_VERIFY(monitor->callCount("CSAFE_command") >= 2);
    // The destructor has to stop the thread and wait for it while the logger and the monitor still
    // exist. The exit row must therefore be in the log as soon as this returns, whether or not the
    // thread had got as far as polling.
    thread.reset();

    const int commands = monitor->callCount("CSAFE_command");
    QVERIFY(commands >= 1);
    QCOMPARE(logRows().last(), QStringLiteral("T5Erg::PollThread->Exiting | &nbsp;"));
    QCOMPARE(monitor->callCount("CSAFE_command"), commands);
}

QTEST_GUILESS_MAIN(TestPollThread)
#include "tst_pollthread.moc"
