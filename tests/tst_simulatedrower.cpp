// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorlib/sim/rowingsession.h"
#include "monitorlib/sim/simulatedmonitor.h"
#include "monitorlib/sim/simulatedrower.h"

#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

// Checks a rowing simulation from its power curve through to the words of a monitor's reply. A
// RowingSession gives watts for a time, a SimulatedRower integrates them into pace and distance as
// its clock is advanced, and a SimulatedMonitor serves the same readings to a poll. Functions
// ending in _data fill a table, and Qt Test runs the function of the same name once per row. Each
// test builds its own objects, so the tests share no state and need no order. Distances are whole
// tenths of a metre and paces are milliseconds per metre.
class TestSimulatedRower : public QObject
{
    Q_OBJECT

private slots:
    void steadyPower_data();
    void steadyPower();
    void rampCoversTheIntegratedDistance();
    void noStrokeNoDistance();
    void sessionFile_data();
    void sessionFile();
    void sessionFileHoldsItsLastPower();
    void builtInSessionPlaysAChallenge();
    void clockStartsAtTheFirstPoll();
};

void TestSimulatedRower::steadyPower_data()
{
    QTest::addColumn<double>("watts");
    QTest::addColumn<uint>("pace");
    QTest::addColumn<uint>("metersAfterAMinute");

    // Pace in ms per metre from P = 2.8 / p^3; distance = 60 s / p, in tenths of a metre.
    QTest::newRow("50 W") << 50.0 << 383u << 1568u;
    QTest::newRow("80 W") << 80.0 << 327u << 1834u;
    // The pace is rounded but the distance is cut: 100 W gives 303.66 ms, shown as 304, and 1975.9
    // tenths, shown as 1975.
    QTest::newRow("100 W") << 100.0 << 304u << 1975u;
    QTest::newRow("200 W") << 200.0 << 241u << 2489u;
    QTest::newRow("400 W") << 400.0 << 191u << 3136u;
}

void TestSimulatedRower::steadyPower()
{
    QFETCH(double, watts);
    QFETCH(uint, pace);
    QFETCH(uint, metersAfterAMinute);

    // With End::Hold a single point is enough for constant power at any later time.
    SimulatedRower rower(RowingSession({ { 0, watts } }, RowingSession::End::Hold));
    QCOMPARE(rower.meters(), 0u);
    // The argument is a time since the start, not a step, so these two calls cover 60 s and not
    // 80. The split also shows that fractions carry over: at 50 W, cutting each part to whole
    // tenths would give 522 + 1045 = 1567 instead of 1568.
    rower.advanceTo(20);
    rower.advanceTo(60);
    QCOMPARE(rower.power(), static_cast<uint16_t>(watts));
    QCOMPARE(rower.pace(), pace);
    QCOMPARE(rower.meters(), metersAfterAMinute);
    // The readings agree with the power law within the rounding of the pace.
    const double p = rower.pace() / 1000.0;
    // Power goes with the cube of the pace, so a rounding error counts about three times. Half a
    // millisecond on 191 is 0.26 %, or about 0.8 % in watts, which stays under the 1 % limit.
    QVERIFY(std::abs(2.8 / (p * p * p) - watts) < 0.01 * watts);
}

void TestSimulatedRower::rampCoversTheIntegratedDistance()
{
    // 0 to 100 W in 10 s: the integral of (10 t / 2.8)^(1/3) from 0 to 10 is 24.699 m.
    SimulatedRower rower(RowingSession({ { 0, 0 }, { 10, 100 } }, RowingSession::End::Hold));
    // Steps of 0.5 are exact in binary, so the loop does reach t = 10 and the whole ramp is
    // covered.
    for (double t = 0.5; t <= 10; t += 0.5)
        rower.advanceTo(t);
    // A margin of one tenth of a metre accepts both 246 and 247, whether the reading is cut or
    // rounded.
    QVERIFY2(std::abs(rower.meters() - 246.99) < 1, qPrintable(QString::number(rower.meters())));
    QCOMPARE(rower.power(), 100);
}

void TestSimulatedRower::noStrokeNoDistance()
{
    // Two points at the same time make a step: power is 0 up to 10 s and jumps to 100 W there,
    // with no ramp between.
    SimulatedRower rower(
        RowingSession({ { 0, 0 }, { 10, 0 }, { 10, 100 } }, RowingSession::End::Hold));
    rower.advanceTo(9.9);
    QCOMPARE(rower.power(), 0);
    // The power law has no finite pace at 0 W, so a pace of 0 stands for not moving.
    QCOMPARE(rower.pace(), 0);
    QCOMPARE(rower.meters(), 0u);
    // This advance crosses the step and must count only the 10 s after it: 10 / 0.30366 = 32.9 m.
    // Applying 100 W from 9.9 s on would give 332.
    rower.advanceTo(20);
    QCOMPARE(rower.power(), 100);
    QCOMPARE(rower.meters(), 329u);
    // Going back in time changes nothing.
    rower.advanceTo(5);
    QCOMPARE(rower.seconds(), 20.0);
    QCOMPARE(rower.meters(), 329u);
}

void TestSimulatedRower::sessionFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<int>("points");

    QTest::newRow("comments, blanks, CRLF, decimals")
        << QByteArray("# steady then faster\r\n\r\n0,90\r\n  30.5 , 110.25  # push\r\n60,1e2\n")
        << QString() << 3;
    // Equal times are allowed; only a time that goes back is refused.
    QTest::newRow("step at one time") << QByteArray("0,0\n10,0\n10,120\n") << QString() << 3;
    QTest::newRow("no separator") << QByteArray("0,0\n10;100\n")
                                  << "line 2: expected "
                                     "\"seconds,watts\", found "
                                     "\"10;100\""
                                  << 0;
    QTest::newRow("three fields") << QByteArray("0,0,5\n")
                                  << "line 1: expected \"seconds,watts\", found \"0,0,5\"" << 0;
    QTest::newRow("negative time")
        << QByteArray("# x\n-1,80\n")
        << "line 2: seconds must be a number of 0 or more, found \"-1\"" << 0;
    QTest::newRow("word for watts")
        << QByteArray("0,80\n5, 100 W\n")
        << "line 2: watts must be a number from 0 to 2000, found \"100 W\"" << 0;
    QTest::newRow("too many watts")
        << QByteArray("0,2500\n") << "line 1: watts must be a number from 0 to 2000, found \"2500\""
        << 0;
    // Number parsers commonly accept "nan", and it compares false with both limits, so a check for
    // values outside the range would let it through.
    QTest::newRow("not a number") << QByteArray("0,nan\n")
                                  << "line 1: watts must be a number from 0 to 2000, found \"nan\""
                                  << 0;
    QTest::newRow("time going back")
        << QByteArray("0,0\n20,100\n\n15,90\n")
        << "line 4: time 15 comes before the time of the line above (20)" << 0;
    // Whatever a bad line holds, the message quotes a short, printable piece of it.
    QTest::newRow("long line") << QByteArray(10000000, '7') + "\n"
                               << "line 1: expected \"seconds,watts\", found \"" + QString(80, '7')
            + "...\"" << 0;
    // Escaping works byte by byte: the two bytes of a UTF-8 letter come out as \xC3\xA9, and the
    // control codes never reach a terminal raw.
    QTest::newRow("binary") << QByteArray("0,0\n\x01\x1B[2J\xC3\xA9\x7F\n")
                            << "line 2: expected \"seconds,watts\", found "
                               "\"\\x01\\x1B[2J\\xC3\\xA9\\x7F\""
                            << 0;
    // The quote holds at most 80 characters. After 78 letters the four of \x01 would make 82, so
    // the escape is dropped whole rather than cut in the middle.
    QTest::newRow("escapes cut whole")
        << QByteArray(78, 'a') + "\x01\n"
        << "line 1: expected \"seconds,watts\", found \"" + QString(78, 'a') + "...\"" << 0;
    QTest::newRow("only comments")
        << QByteArray("# nothing\n\n") << "no \"seconds,watts\" line" << 0;
}

void TestSimulatedRower::sessionFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(int, points);

    std::string message;
    const std::optional<RowingSession> session = RowingSession::parse(text.toStdString(), message);
    // An accepted text must leave the message empty, as the rows with an empty error expect.
    QCOMPARE(QString::fromStdString(message), error);
    QCOMPARE(session.has_value(), error.isEmpty());
    if (session)
        QCOMPARE(static_cast<int>(session->points().size()), points);
}

void TestSimulatedRower::sessionFileHoldsItsLastPower()
{
    std::string error;
    const auto session = RowingSession::parse("# warm up\n5,0\n15,100\n20,150\n", error);
    QVERIFY(session);
    QCOMPARE(session->powerAt(0), 0.0);
    // Power is interpolated linearly between points: halfway from 5 s to 15 s gives 50 W, and
    // halfway from 15 s to 20 s gives 125 W.
    QCOMPARE(session->powerAt(10), 50.0);
    QCOMPARE(session->powerAt(17.5), 125.0);
    QCOMPARE(session->powerAt(20), 150.0);
    QCOMPARE(session->powerAt(3600), 150.0);
}

void TestSimulatedRower::builtInSessionPlaysAChallenge()
{
    // Against the default target of 80 W, whose upper level is 92 W.
    const RowingSession session = RowingSession::builtIn();
    QCOMPARE(session.end(), RowingSession::End::Loop);
    // The time of the last point is the length of one round.
    const double period = session.points().back().seconds;
    QCOMPARE(session.powerAt(0), 0.0);

    constexpr double kStep = 0.1;
    // Negative means not found yet. If the power never reaches 80 W, or never falls below it
    // again, the range checks after the loop fail.
    double begin = -1;
    double end = -1;
    double yellow = 0;
    double green = 0;
    double highest = 0;
    double lowestWhileRowing = 1000;
    for (double t = 0; t < period; t += kStep) {
        const double watts = session.powerAt(t);
        if (begin < 0 && watts >= 80)
            begin = t;
        // Only the first fall below 80 W sets the end, so a later rise in the same round would not
        // extend the measured stretch.
        if (begin >= 0 && end < 0 && watts < 80)
            end = t;
        if (begin >= 0 && end < 0) {
            (watts >= 92 ? green : yellow) += kStep;
            highest = std::max(highest, watts);
            lowestWhileRowing = std::min(lowestWhileRowing, watts);
        }
        // Looping must repeat the same curve one period later; the small tolerance absorbs the
        // floating-point error of t + period.
        QVERIFY(std::abs(session.powerAt(t + period) - watts) < 1e-6);
    }
    QVERIFY2(begin > 5 && begin < 20, qPrintable(QString::number(begin)));
    QVERIFY2(end - begin > 80 && end - begin < 100, qPrintable(QString::number(end - begin)));
    QVERIFY(lowestWhileRowing >= 80);
    QVERIFY(highest >= 125 && highest <= 135);
    QVERIFY(green > 60);
    QVERIFY(yellow > 2);
    // A rest at 0 W before the next round: time to answer the summary.
    double rest = 0;
    for (double t = end; t < period; t += kStep)
        rest += session.powerAt(t) == 0 ? kStep : 0;
    QVERIFY2(rest >= 20, qPrintable(QString::number(rest)));
}

void TestSimulatedRower::clockStartsAtTheFirstPoll()
{
    // The lambda holds this variable by reference, so adding to it moves the monitor's clock
    // without any real waiting.
    auto now = std::chrono::steady_clock::time_point() + 1h;
    SimulatedMonitor monitor(
        RowingSession({ { 0, 80 } }, RowingSession::End::Hold), [&now] { return now; });
    const std::vector<uint32_t> poll = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
    // Each reply word carries one byte, lowest first: 0x2A and 0x07 in words 4 and 5 make 0x072A,
    // or 1834 tenths of a metre.
    const auto meters = [](const std::vector<uint32_t> &reply) {
        return reply[4] | reply[5] << 8 | reply[6] << 16 | reply[7] << 24;
    };

    // Time passing before the first poll does not count.
    now += 100s;
    std::vector<uint32_t> reply;
    QCOMPARE(monitor.command(0, poll, reply), 0);
    QCOMPARE(meters(reply), 0u);
    // Power and pace are already those of 80 W at the first poll, while the distance is still 0.
    QCOMPARE(reply[16], 80u);
    QCOMPARE(reply[11] | reply[12] << 8, 327u);

    now += 60s;
    // Emptied so that the second check cannot pass on words left from the first reply.
    reply.clear();
    QCOMPARE(monitor.command(0, poll, reply), 0);
    // The same distance as the 80 W row of the steady power table: 60 s counted from the first
    // poll, without the 100 s before it.
    QCOMPARE(meters(reply), 1834u);
    QCOMPARE(monitor.status() & 0x0F, 5);
}

// Supplies main() with a core application only, so the tests run without a display. The moc
// include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSimulatedRower)
#include "tst_simulatedrower.moc"
