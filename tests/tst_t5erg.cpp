// SPDX-License-Identifier: GPL-3.0-or-later
#include "erg/t5erg.h"
#include "log/t5logger.h"
#include "logrows.h"
#include "scriptedmonitor.h"
#include "scriptedmonitortest.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Turns the recorded calls into a QStringList, so that they can be compared with lists joined by +
// in the tables and printed by QCOMPARE when they differ.
QStringList toStringList(const std::vector<std::string> &calls)
{
    QStringList list;
    for (const std::string &call : calls)
        list.append(QString::fromStdString(call));
    return list;
}

const QString kDiscovering = QStringLiteral("T5Erg::Discovering KVs | &nbsp;");
const QStringList kIdentityRows = {
    QStringLiteral("KV Firmware Version: | FW: SCRIPTED FW 1.0"),
    QStringLiteral("KV Hardware Version: | HW: SCRIPTED HW A"),
    QStringLiteral("KV Serial Number: | SN: SCRIPTED SN 42"),
};
const QStringList kIdentityCalls = { "DDI_fw_version", "DDI_hw_version", "DDI_serial_number" };

// Builds the closing row of a discovery with debug on, for example "T5Erg::1 KV20s and 0 KV30s
// discovered | &nbsp;" for summary(1, 0).
QString summary(int kv20s, int kv30s)
{
    return QStringLiteral("T5Erg::%1 KV20s and %2 KV30s discovered | &nbsp;").arg(kv20s).arg(kv30s);
}

} // namespace

// Each test scripts what the monitor will answer, drives a T5Erg through init, discovery and
// polling, and then compares two records: the calls the monitor received and the rows the log
// holds. Log rows are compared as text with the cells joined by " | ".
class TestT5Erg : public ScriptedMonitorTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initialisation_data();
    void initialisation();
    void debugOffNeverTouchesTheLog();
    void discovery_data();
    void discovery();
    void foundIsFinal();
    void pollThreadLaunchAndKill();
};

// QTest calls this before each test function and before each row of a data table, so the script
// set by one row does not carry over to the next.
void TestT5Erg::init()
{
    setUpMonitorAndLog();
}

// QTest also calls this after a test that failed, which matters because a failed check returns
// from the test at once.
void TestT5Erg::cleanup()
{
    tearDownMonitor();
}

void TestT5Erg::initialisation_data()
{
    QTest::addColumn<int>("driverResult");
    QTest::addColumn<int>("protocolResult");
    QTest::addColumn<QStringList>("rows");

    const QString ddi = QStringLiteral("T5Erg::Initializing DDI | &nbsp;");
    const QString csafe = QStringLiteral("T5Erg::Initializing CSAFE | &nbsp;");
    QTest::newRow("both succeed") << 0 << 0 << QStringList { ddi, csafe };
    // The error row stands between the two initialisation rows: the driver's code 5 is logged, and
    // the protocol is set up all the same.
    QTest::newRow("driver fails, protocol still set up")
        << 5 << 0
        << QStringList { ddi,
               "T5Erg::Error (5): SETTING_ERR POWERHOLD_MONITOR holds a value that is not "
               "accepted | &nbsp;",
               csafe };
    // The code is a 16-bit value, and the log prints it as signed: 0xFFFF is 65535 unsigned and -1
    // in the row.
    QTest::newRow("protocol fails, code printed signed")
        << 0 << 0xFFFF
        << QStringList { ddi, csafe, "T5Erg::Error (-1): UNKNOWN_ERR Unknown error code | &nbsp;" };
}

void TestT5Erg::initialisation()
{
    QFETCH(int, driverResult);
    QFETCH(int, protocolResult);
    QFETCH(QStringList, rows);
    // The table uses int columns, and the casts bring the values back to 16 bits. 65535 fits, so
    // nothing is lost.
    monitor->setInitResults(
        static_cast<uint16_t>(driverResult), static_cast<uint16_t>(protocolResult));

    T5Erg erg;
    erg.init(true, logger.get());

    QCOMPARE(logRows(), rows);
    // The same two calls are expected in every table row, so a failing driver must not keep the
    // protocol call from being made.
    QCOMPARE(
        toStringList(monitor->calls()), (QStringList { "DDI_init", "CSAFE_init_protocol(100)" }));
    QVERIFY(!erg.monitorFound());
}

void TestT5Erg::debugOffNeverTouchesTheLog()
{
    // A null log: any row written with the debug switch off would crash.
    monitor->setInitResults(5, 6);
    // Both models fail, so the error path of discovery runs with the null log too, after both
    // error paths of init().
    monitor->setDiscovery(MonitorModel::KV20, 3, 0);
    monitor->setDiscovery(MonitorModel::KV30, 3, 0);
    T5Erg erg;
    erg.init(false, nullptr);
    erg.discoverMonitors();
    QVERIFY(!erg.monitorFound());
    QVERIFY(!erg.launchPollThread());
    QVERIFY(!erg.killPollThread());

    monitor->setDiscovery(MonitorModel::KV20, 0, 1);
    // The queued failure makes the first poll fail, and the poll thread must then end by itself.
    // The check below expects exactly one command, so a retry would fail the test. This takes the
    // thread's failure path through the null log as well.
    monitor->queueCommandFailure(11);
    // Set before the launch, so the thread runs with the short interval from its start.
    erg.pollThread.setPollInterval(1ms);
    erg.discoverMonitors();
    QVERIFY(erg.monitorFound());
    QVERIFY(erg.launchPollThread());
    QTRY_VERIFY(erg.pollThread.isFinished());
    QCOMPARE(monitor->callCount("CSAFE_command"), 1);
}

void TestT5Erg::discovery_data()
{
    // Each model has a result code and a count, where a result of 0 means the call succeeded. The
    // rows show how the two calls depend on each other: KV30 is asked for when the KV20 call
    // fails, not when it succeeds with a count of 0.
    QTest::addColumn<int>("kv20Result");
    QTest::addColumn<int>("kv20Count");
    QTest::addColumn<int>("kv30Result");
    QTest::addColumn<int>("kv30Count");
    QTest::addColumn<int>("serialResult");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("rows");

    const QString kv20 = QStringLiteral("DDI_discover_kv20s(KV20)");
    const QString kv30 = QStringLiteral("DDI_discover_kv20s(KV30)");

    // The + operator binds tighter than <<, so the lists are joined first and reach the table as
    // one cell.
    QTest::newRow("KV20 found") << 0 << 1 << 0 << 0 << 0 << true << true
                                << QStringList { kv20 } + kIdentityCalls
                                << QStringList { kDiscovering } + kIdentityRows
            + QStringList { summary(1, 0) };
    QTest::newRow("two KV20s, debug off")
        << 0 << 2 << 0 << 0 << 0 << false << true << QStringList { kv20 } << QStringList {};
    // The scripted KV30 would be found if it were asked for. The expected count of 0 KV30s
    // confirms that the call was not made.
    QTest::newRow("KV20 call succeeds with none: no KV30 call")
        << 0 << 0 << 0 << 1 << 0 << true << false << QStringList { kv20 }
        << QStringList { kDiscovering, summary(0, 0) };
    QTest::newRow("KV20 fails, KV30 found, debug off")
        << 7 << 0 << 0 << 1 << 0 << false << true << QStringList { kv20, kv30 } << QStringList {};
    QTest::newRow("KV20 fails, KV30 found")
        << 7 << 0 << 0 << 1 << 0 << true << true << QStringList { kv20, kv30 } + kIdentityCalls
        << QStringList { kDiscovering } + kIdentityRows + QStringList { summary(0, 1) };
    // Counts that come with a failed call are ignored: 3 and 4 are scripted, yet the summary says
    // 0 and 0. The error row shows code 1, neither the 7 nor the 11 that the calls returned.
    QTest::newRow("both fail: the row shows code 1")
        << 7 << 3 << 11 << 4 << 0 << true << false << QStringList { kv20, kv30 }
        << QStringList { kDiscovering,
               "T5Erg::Error (1): DISCOVERY_ERR No monitor of the requested model was found | "
               "&nbsp;",
               summary(0, 0) };
    // A failed identity read does not cut the log short: the row appears with nothing after "SN:
    // ", and the summary still counts one KV20. The monitor nevertheless does not count as found.
    QTest::newRow("serial number read fails")
        << 0 << 1 << 0 << 0 << 10 << true << false << QStringList { kv20 } + kIdentityCalls
        << QStringList { kDiscovering, kIdentityRows[0], kIdentityRows[1],
               "KV Serial Number: | SN: ", summary(1, 0) };
    // The same script as the row above with debug off. The identity is read just for the log, so
    // the failure is not met and the monitor is found.
    QTest::newRow("serial number would fail, debug off: not read")
        << 0 << 1 << 0 << 0 << 10 << false << true << QStringList { kv20 } << QStringList {};
}

void TestT5Erg::discovery()
{
    QFETCH(int, kv20Result);
    QFETCH(int, kv20Count);
    QFETCH(int, kv30Result);
    QFETCH(int, kv30Count);
    QFETCH(int, serialResult);
    QFETCH(bool, debug);
    QFETCH(bool, found);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, rows);

    monitor->setDiscovery(
        MonitorModel::KV20, static_cast<uint16_t>(kv20Result), static_cast<uint16_t>(kv20Count));
    monitor->setDiscovery(
        MonitorModel::KV30, static_cast<uint16_t>(kv30Result), static_cast<uint16_t>(kv30Count));
    // The scripted serial number stays in place unless the table row asks for a failure, and
    // kIdentityRows relies on that.
    if (serialResult != 0)
        monitor->setIdentity(
            IdentityField::SerialNumber, static_cast<uint16_t>(serialResult), std::nullopt);

    T5Erg erg;
    erg.init(debug, logger.get());
    // init() has made its own calls and, with debug on, written its own rows. Clearing the calls
    // and remembering the row count leaves just the part that discovery adds.
    monitor->clearCalls();
    const int headRows = logRows().size();
    erg.discoverMonitors();

    QCOMPARE(erg.monitorFound(), found);
    QCOMPARE(toStringList(monitor->calls()), calls);
    QCOMPARE(logRows().mid(headRows), rows);
    // Finding a monitor does not start polling; that takes a call to launchPollThread().
    QVERIFY(!erg.pollThread.isRunning());
}

void TestT5Erg::foundIsFinal()
{
    // First attempt: the KV30 call reports two monitors, but an identity read fails.
    monitor->setDiscovery(MonitorModel::KV20, 7, 0);
    monitor->setDiscovery(MonitorModel::KV30, 0, 2);
    // A failing read may still deliver text. The row below must show "partial" although code 10
    // keeps the monitor from being found.
    monitor->setIdentity(IdentityField::FirmwareVersion, 10, "partial");
    T5Erg erg;
    erg.init(true, logger.get());
    erg.discoverMonitors();
    QVERIFY(!erg.monitorFound());
    QVERIFY(logRows().contains("KV Firmware Version: | FW: partial"));

    // Second: the KV20 call succeeds with no monitor, so the KV30 count of two stands.
    monitor->setDiscovery(MonitorModel::KV20, 0, 0);
    // With the identity readable again, the count kept from the first attempt is enough to make
    // the monitor found. One object is used throughout because the counts live from one attempt to
    // the next.
    monitor->setIdentity(IdentityField::FirmwareVersion, 0, "FW 2");
    erg.discoverMonitors();
    QCOMPARE(logRows().last(), summary(0, 2));
    QVERIFY(erg.monitorFound());

    // Once found, failing calls change nothing.
    monitor->setDiscovery(MonitorModel::KV20, 7, 0);
    monitor->setDiscovery(MonitorModel::KV30, 7, 0);
    monitor->setIdentity(IdentityField::HardwareVersion, 10, std::nullopt);
    erg.discoverMonitors();
    QVERIFY(erg.monitorFound());
}

void TestT5Erg::pollThreadLaunchAndKill()
{
    monitor->setDiscovery(MonitorModel::KV20, 7, 0);
    monitor->setDiscovery(MonitorModel::KV30, 7, 0);
    // The readings return in the raw bytes of the row checked below, low byte first: 1234 is
    // 0x04D2 and shows as D2 04, 350 is 0x015E and shows as 5E 01, and 95 is 0x5F and shows as 5F
    // 00.
    monitor->setReadings(1234, 350, 95);
    T5Erg erg;
    erg.init(true, logger.get());
    erg.pollThread.setPollInterval(5ms);
    erg.discoverMonitors();
    const int rowsBefore = logRows().size();

    // Nothing found: no row, no thread; the flag is set from construction.
    QVERIFY(!erg.launchPollThread());
    QCOMPARE(logRows().size(), rowsBefore);
    // With no thread running the call returns false, yet it still writes its row.
    // launchPollThread() differs: without a monitor it returns false and writes nothing.
    QVERIFY(!erg.killPollThread());
    QCOMPARE(logRows().mid(rowsBefore),
        QStringList { "T5Erg::Killing erg communications thread | &nbsp;" });
    QVERIFY(erg.pollThread.isStopped());
    QVERIFY(!erg.pollThread.isRunning());
    QCOMPARE(monitor->callCount("CSAFE_command"), 0);

    monitor->setDiscovery(MonitorModel::KV20, 0, 1);
    erg.discoverMonitors();
    QVERIFY(erg.monitorFound());
    const int rowsAtLaunch = logRows().size();
    QVERIFY(erg.launchPollThread());
    // Polling happens on another thread, so the first reading needs a wait. Pace and meters are
    // compared without one and must be in place by the time the power is visible.
    QTRY_COMPARE(erg.pollThread.power(), 95u);
    QCOMPARE(erg.pollThread.pace(), 350u);
    QCOMPARE(erg.pollThread.meters(), 1234u);
    // The launch has to clear the stop flag that the earlier kill left set, or the new thread
    // would end at once.
    QVERIFY(!erg.pollThread.isStopped());
    QVERIFY(erg.killPollThread());
    QVERIFY(erg.pollThread.wait(10000));

    // The rows are read once the thread has ended, when none can be half written.
    const QStringList rows = logRows().mid(rowsAtLaunch);
    QCOMPARE(rows.first(), QStringLiteral("T5Erg::Launching erg communcations thread | &nbsp;"));
    // The thread wrote to the log it was handed.
    QCOMPARE(rows.value(1),
        QStringLiteral("T5Erg::PollThread->RX from KV: | State[5] Status[0] Meters[1234] "
                       "Pace[350] Power[95] Raw Data [ 1A 07 A3 05 D2 04 00 00 00 A6 03 5E 01 24 "
                       "B4 03 5F 00 58 ]"));
    // The place of this row is not fixed, since the number of polls before the kill depends on
    // timing. The exit row is always last because the thread writes it on its way out.
    QVERIFY(rows.contains("T5Erg::Killing erg communications thread | &nbsp;"));
    QCOMPARE(rows.last(), QStringLiteral("T5Erg::PollThread->Exiting | &nbsp;"));
    // Once the thread has ended there is nothing left to kill, so the result is false again.
    QVERIFY(!erg.killPollThread());
}

QTEST_GUILESS_MAIN(TestT5Erg)
#include "tst_t5erg.moc"
