// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorlib/csafe/pollframe.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/sim/replaymonitor.h"
#include "monitorlib/sim/simulatedmonitor.h"
#include "monitorlib/sim/virtualmonitor.h"

#include <QTest>

#include <memory>

namespace {

// A clock that stands still at the first moment of the session.
std::chrono::steady_clock::time_point stillClock()
{
    // A value-initialised time_point is the clock's epoch. Each call returns the same moment, so
    // no time passes between two commands and the status checks do not depend on how fast the test
    // runs.
    return {};
}

// The stand-ins of a table row, by name.
std::unique_ptr<StandInMonitor> makeStandIn(const QString &name)
{
    // Names other than "simulated" and "virtual" fall through to the replay, so a mistyped name in
    // a data table would quietly test the replay instead of failing.
    if (name == "simulated")
        return std::make_unique<SimulatedMonitor>(RowingSession::builtIn(), stillClock);
    if (name == "virtual")
        return std::make_unique<VirtualMonitor>(stillClock);
    RecordedSession session;
    session.firmware = "1.4";
    session.hardware = "Model 20";
    // The replay holds a single poll. That is enough for oneKv20AnsweringThePoll, which expects
    // one answer; frameToggleFlipsOnEveryAnswer polls three times and has no replay row.
    session.polls.push_back({ 1, 1000, 0, {}, 0x05, { 1, 2, 3 } });
    return std::make_unique<ReplayMonitor>(session);
}

// The range constructor converts each element of the poll command to uint32_t, the element type of
// the vectors handed to command().
const std::vector<uint32_t> kPoll(kCsafePollCommand.begin(), kCsafePollCommand.end());

} // namespace

// What the simulated rower, the virtual erg and the replay share: one KV20 at unit 0 that gives
// its identity and answers the poll command alone.
class TestStandInMonitor : public QObject
{
    Q_OBJECT

private slots:
    void oneKv20AnsweringThePoll_data();
    void oneKv20AnsweringThePoll();
    void frameToggleFlipsOnEveryAnswer_data();
    void frameToggleFlipsOnEveryAnswer();
};

void TestStandInMonitor::oneKv20AnsweringThePoll_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("hardware");
    QTest::addColumn<QString>("serialNumber");
    QTest::newRow("simulated rower") << "simulated"
                                     << "SIM 1.0"
                                     << "SIMULATED ROWER"
                                     << "SIM0000001";
    QTest::newRow("virtual erg") << "virtual"
                                 << "VIRTUAL 1.0"
                                 << "VIRTUAL ERG"
                                 << "VERG0000001";
    QTest::newRow("replay") << "replay"
                            << "1.4"
                            << "Model 20"
                            << "(not recorded)";
}

void TestStandInMonitor::oneKv20AnsweringThePoll()
{
    QFETCH(QString, name);
    QFETCH(QString, firmware);
    QFETCH(QString, hardware);
    QFETCH(QString, serialNumber);
    const auto monitor = makeStandIn(name);

    // Seven is neither of the counts expected below, so a discover() that reports success without
    // writing the count is caught.
    uint16_t count = 7;
    QCOMPARE(monitor->discover(MonitorModel::KV20, 0, count), kMonitorOk);
    QCOMPARE(count, 1);
    // Asking for the other model is a success with a count of zero, not an error. The 1 left by
    // the call above must be overwritten.
    QCOMPARE(monitor->discover(MonitorModel::KV30, 0, count), kMonitorOk);
    QCOMPARE(count, 0);

    const std::pair<IdentityField, QString> identities[] = {
        { IdentityField::FirmwareVersion, firmware },
        { IdentityField::HardwareVersion, hardware },
        { IdentityField::SerialNumber, serialNumber },
    };
    for (const auto &[field, expected] : identities) {
        // A new optional for each field keeps one field's text from standing in for the next. Unit
        // 1 is asked first, while the optional is still empty, to show that a refusal leaves it
        // so.
        std::optional<std::string> text;
        QCOMPARE(monitor->identity(field, 1, text), kMonitorNoUnit);
        QVERIFY(!text);
        QCOMPARE(monitor->identity(field, 0, text), kMonitorOk);
        QCOMPARE(QString::fromStdString(text.value_or("")), expected);
    }

    // Refused commands take nothing from the session: the one poll after them is answered.
    std::vector<uint32_t> reply;
    // The two refusals differ in one thing each: a good command to a wrong unit, then a wrong
    // command to the right unit. Neither may fill the reply or move the status away from 0, the
    // value before the first answer.
    QCOMPARE(monitor->command(1, kPoll, reply), kMonitorNoUnit);
    QCOMPARE(monitor->command(0, { 0x80 }, reply), kMonitorBadCommand);
    QVERIFY(reply.empty());
    QCOMPARE(monitor->status(), 0);
    QCOMPARE(monitor->command(0, kPoll, reply), kMonitorOk);
    QVERIFY(!reply.empty());
    QVERIFY(monitor->status() != 0);
}

void TestStandInMonitor::frameToggleFlipsOnEveryAnswer_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("simulated rower") << "simulated";
    QTest::newRow("virtual erg") << "virtual";
}

void TestStandInMonitor::frameToggleFlipsOnEveryAnswer()
{
    QFETCH(QString, name);
    const auto monitor = makeStandIn(name);
    // The first answer of a new monitor carries the toggle bit, the second clears it and the third
    // sets it again. Three polls are needed to see the bit both fall and rise.
    for (const uint8_t toggle : { kCsafeFrameToggle, uint8_t(0), kCsafeFrameToggle }) {
        std::vector<uint32_t> reply;
        QCOMPARE(monitor->command(0, kPoll, reply), kMonitorOk);
        // Nobody rows at the first moment of a session, so the monitor is ready.
        QCOMPARE(monitor->status(), toggle | kCsafeStateReady);
    }
}

QTEST_GUILESS_MAIN(TestStandInMonitor)
#include "tst_standinmonitor.moc"
