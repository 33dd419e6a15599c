// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/challenge.h"
#include "log/t5logger.h"
#include "logrows.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The monitor as the poll thread shows it, with readings and replies that the test sets, so
// that each tick sees exactly the replies that came before it.
class FakeMonitor : public Challenge::Monitor
{
public:
    quint32 power() const override { return watts; }
    quint32 pace() const override { return paceReading; }
    quint32 meters() const override { return distance; }
    quint32 replyCount() const override { return replies; }
    bool pollingStopped() const override { return stopped; }
    void launchPolling() override
    {
        ++launches;
        stopped = false;
    }

    // A good reply with these readings has come.
    void reply(quint32 newDistance, quint32 newPower, quint32 newPace = 500)
    {
        distance = newDistance;
        watts = newPower;
        paceReading = newPace;
        ++replies;
    }

    quint32 watts = 0;
    quint32 paceReading = 0;
    quint32 distance = 0;
    quint32 replies = 0;
    bool stopped = true;
    int launches = 0;
};

constexpr quint32 kTarget = 80;
constexpr qint32 kWeight = 175;

} // namespace

// Steps the challenge tick by tick on readings and a clock that the test sets, so that a
// challenge of any length runs in microseconds.
class TestChallenge : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void beginsAtTheFourthTick_data();
    void beginsAtTheFourthTick();
    void staleReadingsKeepWaiting();
    void figuresFollowTheRower();
    void paceZeroKeepsTheCalories();
    void monitorResetKeepsTheDistance();
    void stalledTicks_data();
    void stalledTicks();
    void tryAgainCountsAfresh();
    void logRowsOfAChallenge();

private:
    // Ticks from APPSTATE_CONFIGURED until the challenge runs on readings of this distance.
    void begin(quint32 meters, quint32 power = 100);
    QStringList logRows() const;

    FakeMonitor monitor;
    qint64 now = 0;
    QTemporaryDir folder;
    QString logPath;
    std::unique_ptr<T5Logger> logger;
    std::unique_ptr<Challenge> challenge;
};

void TestChallenge::init()
{
    monitor = FakeMonitor();
    now = 1'000'000;
    logPath = folder.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".html");
    logger = std::make_unique<T5Logger>();
    QVERIFY(logger->open(logPath));
    challenge = std::make_unique<Challenge>(
        monitor, [this] { return now; }, logger.get());
    challenge->configure(kTarget, kWeight);
}

void TestChallenge::begin(quint32 meters, quint32 power)
{
    QCOMPARE(challenge->state(), int(APPSTATE_CONFIGURED));
    challenge->tick();
    challenge->tick();
    monitor.reply(meters, power);
    challenge->tick();
    const Challenge::Step step = challenge->tick();
    QVERIFY(step.began);
    QCOMPARE(challenge->state(), int(APPSTATE_GAMEON));
}

QStringList TestChallenge::logRows() const
{
    QList<LogRow> rows;
    QString error;
    if (!readLogRows(logPath, rows, error))
        return { error };
    return rowTexts(rows);
}

void TestChallenge::beginsAtTheFourthTick_data()
{
    QTest::addColumn<bool>("polling"); // the poll thread already runs (after "Try Again")
    QTest::newRow("polling stopped: launched") << false;
    QTest::newRow("polling: not launched again") << true;
}

void TestChallenge::beginsAtTheFourthTick()
{
    QFETCH(bool, polling);
    monitor.stopped = !polling;
    monitor.reply(1000, 90); // from before this challenge: stale

    struct Expected
    {
        int state;
        quint32 watts;
        bool began;
    };
    const QList<Expected> expected = {
        { APPSTATE_CAPTUREBOGUSWATTS, 0, false },
        { APPSTATE_WAITFORVALIDWATTS, 0, false },
        { APPSTATE_WAITFORTARGETWATTS, 120, false },
        { APPSTATE_GAMEON, 120, true },
    };
    for (int tick = 0; tick < expected.size(); ++tick) {
        if (tick == 2)
            monitor.reply(1000, 120);
        const Challenge::Step step = challenge->tick();
        QCOMPARE(challenge->state(), expected.at(tick).state);
        QCOMPARE(step.watts, expected.at(tick).watts);
        QCOMPARE(step.began, expected.at(tick).began);
        QVERIFY(!step.over);
        QCOMPARE(challenge->waitingToBegin(), tick < 3);
    }
    QCOMPARE(monitor.launches, polling ? 0 : 1);
}

void TestChallenge::staleReadingsKeepWaiting()
{
    monitor.reply(1000, 120);
    challenge->tick();
    challenge->tick();
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(challenge->tick().watts, 0u);
        QCOMPARE(challenge->state(), int(APPSTATE_WAITFORVALIDWATTS));
    }
    // A later reply is fresh even though the rower holds the same power.
    monitor.reply(1000, 120);
    QCOMPARE(challenge->tick().watts, 120u);
    QCOMPARE(challenge->state(), int(APPSTATE_WAITFORTARGETWATTS));
    // Below the target it waits, showing the reading.
    monitor.reply(1000, 79);
    QCOMPARE(challenge->tick().watts, 79u);
    QCOMPARE(challenge->state(), int(APPSTATE_WAITFORTARGETWATTS));
    monitor.reply(1000, 80);
    QVERIFY(challenge->tick().began);
}

void TestChallenge::figuresFollowTheRower()
{
    begin(1234);
    monitor.reply(1234, 100, 240);
    Challenge::Step step = challenge->tick();
    QVERIFY(step.running);
    QCOMPARE(challenge->secondsRowed(), 0u);
    QCOMPARE(challenge->caloriesBurned(), 0);

    now += 65'999;
    monitor.reply(26204, 90, 240);
    step = challenge->tick();
    QVERIFY(step.running);
    QCOMPARE(step.watts, 90u);
    QCOMPARE(challenge->secondsRowed(), 65u);
    QCOMPARE(challenge->distanceRowed(), 24970u);
    QCOMPARE(challenge->caloriesBurned(), 18);

    now += 1800'000 - 65'999;
    monitor.reply(30000, 95, 240);
    challenge->tick();
    QCOMPARE(challenge->secondsRowed(), 1800u);
    QCOMPARE(challenge->caloriesBurned(), 498);
}

void TestChallenge::paceZeroKeepsTheCalories()
{
    begin(1000);
    now += 1800'000;
    monitor.reply(1100, 100, 240);
    challenge->tick();
    QCOMPARE(challenge->caloriesBurned(), 498);
    now += 1'000;
    monitor.reply(1200, 100, 0);
    QVERIFY(challenge->tick().running);
    QCOMPARE(challenge->caloriesBurned(), 498);
}

void TestChallenge::monitorResetKeepsTheDistance()
{
    begin(20000);
    monitor.reply(25000, 100);
    challenge->tick();
    QCOMPARE(challenge->distanceRowed(), 5000u);
    monitor.reply(30, 100); // the monitor was reset and has counted 3 m since
    challenge->tick();
    QCOMPARE(challenge->distanceRowed(), 5000u);
    monitor.reply(1030, 100);
    challenge->tick();
    QCOMPARE(challenge->distanceRowed(), 6000u);
}

void TestChallenge::stalledTicks_data()
{
    // One letter per tick of the running challenge, for what came since the tick before:
    //   r  a reply, the rower has rowed on          s  a reply, the distance has not moved
    //   l  no reply yet (it is late), polling runs  x  no reply, polling has stopped (failed)
    //   e  a reply at exactly the target, rowed on  w  a reply below the target, rowed on
    QTest::addColumn<quint32>("startMeters");
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<int>("endsAt"); // the tick, from 1, that ends the challenge; 0: none
    QTest::addColumn<QString>("reason");

    const QString stopped = QStringLiteral("Game over due to rower stopped rowing");
    const QString belowTarget = QStringLiteral("Game over due to watts falling below threshold");
    QTest::newRow("late replies at a steady pace never end it")
        << 1000u << "rlrllrlllrllllrlllllllrlrlrllrl" << 0 << QString();
    QTest::newRow("late replies each time, the rower rowing on")
        << 1000u << QString("rl").repeated(40) << 0 << QString();
    QTest::newRow("a rower who stops: the sixth stalled tick")
        << 1000u << "rrrssssss" << 9 << stopped;
    QTest::newRow("stalled ticks spread over the challenge")
        << 1000u << "rsrrsrlsrrrslrrrsrrrrs" << 22 << stopped;
    QTest::newRow("late ticks between stalled ones do not count")
        << 1000u << "rslslllslsllsls" << 15 << stopped;
    QTest::newRow("a monitor that stops answering") << 1000u << "rrrxxxxxx" << 9 << stopped;
    QTest::newRow("stops answering after stalled ticks") << 1000u << "rsrsxxxx" << 8 << stopped;
    QTest::newRow("at the target it goes on") << 1000u << "rererere" << 0 << QString();
    QTest::newRow("below the target it ends at once") << 1000u << "rrlw" << 4 << belowTarget;
    // The first tick compares with a distance of 0.
    QTest::newRow("a first reply at distance 0 is stalled") << 0u << "ssssss" << 6 << stopped;
    QTest::newRow("a first reply at another distance is not")
        << 1000u << "ssssss" << 0 << QString();
}

void TestChallenge::stalledTicks()
{
    QFETCH(quint32, startMeters);
    QFETCH(QString, ticks);
    QFETCH(int, endsAt);
    QFETCH(QString, reason);

    begin(startMeters);
    quint32 meters = startMeters;
    int endedAt = 0;
    for (int i = 0; i < ticks.size() && endedAt == 0; ++i) {
        switch (ticks.at(i).toLatin1()) {
        case 'r':
            monitor.reply(meters += 25, 100);
            break;
        case 's':
            monitor.reply(meters, 100);
            break;
        case 'e':
            monitor.reply(meters += 25, kTarget);
            break;
        case 'w':
            monitor.reply(meters += 25, kTarget - 1);
            break;
        case 'x':
            monitor.stopped = true;
            break;
        case 'l':
            break;
        default:
            QFAIL("unknown tick");
        }
        const Challenge::Step step = challenge->tick();
        QCOMPARE(step.running, !step.over);
        if (step.over)
            endedAt = i + 1;
    }
    QCOMPARE(endedAt, endsAt);
    const QStringList reasons = logRows().filter(QStringLiteral("Game over due to"));
    QCOMPARE(reasons, reason.isEmpty() ? QStringList() : QStringList { reason + " | &nbsp;" });
}

// The stalled ticks and the distance they compare with start again with each challenge.
void TestChallenge::tryAgainCountsAfresh()
{
    begin(0);
    for (int i = 0; i < 5; ++i) {
        monitor.reply(0, 100);
        QVERIFY(challenge->tick().running);
    }
    monitor.reply(0, 50);
    QVERIFY(challenge->tick().over);

    challenge->tryAgain();
    QCOMPARE(challenge->state(), int(APPSTATE_CONFIGURED));
    begin(0);
    QCOMPARE(monitor.launches, 1); // polling ran on
    for (int i = 0; i < 5; ++i) {
        monitor.reply(0, 100);
        QVERIFY(challenge->tick().running);
    }
    monitor.reply(0, 100);
    QVERIFY(challenge->tick().over);
}

void TestChallenge::logRowsOfAChallenge()
{
    monitor.reply(1000, 0);
    begin(1000, 150);
    now += 600'000;
    monitor.reply(3000, 79, 300);
    challenge->tick();

    QCOMPARE(logRows(),
        QStringList({ "APPSTATE_CONFIGURED", "Launching Erg Communications Thread | &nbsp;",
            "APPSTATE_CAPTUREBOGUSWATTS", "APPSTATE_WAITFORVALIDWATTS",
            "APPSTATE_WAITFORTARGETWATTS", "APPSTATE_GAMEON",
            "Calories Burned Computation | Pace: 0.300000, Calories/Hr: 656.856667 Hours: "
            "0.166667 Calories: 109.476111",
            "APPSTATE_GAMEOVER", "Game over due to watts falling below threshold | &nbsp;" }));
}

QTEST_GUILESS_MAIN(TestChallenge)
#include "tst_challenge.moc"
