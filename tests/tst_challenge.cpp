// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/powerholddialog.h"
#include "app/version.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/summarydialog.h"
#include "monitorlib/monitorerrors.h"
#include "scriptedmonitor.h"
#include "startupanswers.h"

#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

// Drives the main window tick by tick against a scripted monitor and a clock the test sets,
// so that a challenge of any length runs in milliseconds.
class TestChallenge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void challengeBeginsAtTheFourthTick();
    void staleReadingsKeepWaiting();
    void lostMonitorIsPolledAgainBeforeTheChallenge_data();
    void lostMonitorIsPolledAgainBeforeTheChallenge();
    void configurationIsRead_data();
    void configurationIsRead();
    void statisticsFollowTheRower();
    void sixthStalledTickEndsTheChallenge();
    void lowReadingEndsTheChallenge();
    void tryAgainStartsOver();
    void summaryOpensOverTheWindow();
    void ticksDuringTheSummaryDoNothing();
    void paceZeroKeepsTheCalories();
    void monitorResetKeepsTheDistance();
    void discoveryRetriesEverySeventhTick();
    void debugLogHoldsTheWholeChallenge();

private:
    void start(const StartUpAnswers &answers = {}, bool debug = false);
    void tick();
    // Sets what the monitor reports and waits until the poll thread has taken it.
    void row(quint32 meters, quint32 pace, quint32 power);
    // Plays ticks until the challenge runs.
    void beginChallenge(quint32 power = 100);
    // The tick that ends the challenge; answers the summary dialog with "Try Again".
    void tickIntoSummary();
    // A log file of the running test's own, so that the save dialog never asks to overwrite.
    QString logPath() const;
    QString logText() const;
    const PollThread &poll() const { return window->erg.pollThread; }

    std::shared_ptr<ScriptedMonitor> monitor;
    std::unique_ptr<PowerholdDialog> window;
    qint64 now = 0;
    quint32 meters = 0;
    QTemporaryDir folder;
    QStringList summaryTexts;
    // Where a test makes the poll thread take one pass at a time.
    QSemaphore passes;
};

void TestChallenge::init()
{
    monitor = installScriptedMonitor();
    now = 0;
    meters = 1000;
    passes.acquire(passes.available());
    summaryTexts.clear();
}

void TestChallenge::cleanup()
{
    // A poll thread held between passes must see the stop request once it is let go.
    if (window)
        window->erg.killPollThread();
    passes.release(1000);
    window.reset();
}

void TestChallenge::start(const StartUpAnswers &answers, bool debug)
{
    answerStartUpDialogs(answers);
    window = std::make_unique<PowerholdDialog>(nullptr, debug, [this] { return now; });
    // The test ticks by hand, and the poll thread polls without pause.
    window->findChild<QTimer *>()->stop();
    window->erg.pollThread.setPollInterval(1ms);
}

void TestChallenge::tick()
{
    QVERIFY(QMetaObject::invokeMethod(window.get(), "updateCurrentWatts"));
}

void TestChallenge::row(quint32 meters, quint32 pace, quint32 power)
{
    monitor->setReadings(meters, quint16(pace), quint16(power));
    if (poll().isStopped())
        return; // not polling yet: the readings are taken once the thread runs
    QTRY_VERIFY(poll().meters() == meters && poll().pace() == pace && poll().power() == power);
}

void TestChallenge::beginChallenge(quint32 power)
{
    tick(); // discovery
    QCOMPARE(window->appState, int(APPSTATE_CONFIGURED));
    tick(); // launch
    QTRY_VERIFY(!poll().isStopped());
    row(meters, 500, 0);
    tick(); // stale reading captured
    row(meters, 500, power);
    tick(); // fresh reading
    QCOMPARE(window->appState, int(APPSTATE_WAITFORTARGETWATTS));
    tick();
    QCOMPARE(window->appState, int(APPSTATE_GAMEON));
}

void TestChallenge::tickIntoSummary()
{
    QTimer::singleShot(0, window.get(), [this] {
        SummaryDialog *summary = window->findChild<SummaryDialog *>();
        QVERIFY(summary->isVisible());
        summaryTexts = QStringList { summary->labelTime->text(), summary->labelMeters->text(),
            summary->labelCalories->text() };
        QTest::mouseClick(summary->resetButton, Qt::LeftButton);
    });
    tick();
}

QString TestChallenge::logPath() const
{
    return folder.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".html");
}

QString TestChallenge::logText() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

void TestChallenge::challengeBeginsAtTheFourthTick()
{
    start();
    tick();
    QVERIFY(window->erg.monitorFound());
    const QList<int> expected = { APPSTATE_CAPTUREBOGUSWATTS, APPSTATE_WAITFORVALIDWATTS,
        APPSTATE_WAITFORTARGETWATTS, APPSTATE_GAMEON };
    tick(); // APPSTATE_CONFIGURED: launches the poll thread
    QCOMPARE(window->appState, expected.at(0));
    QTRY_VERIFY(!poll().isStopped());
    row(meters, 500, 90);
    for (int i = 1; i < expected.size(); ++i) {
        if (i == 2)
            row(meters, 500, 120);
        tick();
        QCOMPARE(window->appState, expected.at(i));
    }
    QVERIFY(window->findChild<StartChallengeDialog *>()->isHidden());
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("120"));
    QCOMPARE(window->currentWattsLabel->styleSheet(), QStringLiteral("color: #00ff00;"));
    QCOMPARE(window->wattmeter->watts(), 120);
}

void TestChallenge::staleReadingsKeepWaiting()
{
    start();
    window->erg.pollThread.setSleepFunction(
        [this](std::chrono::milliseconds) { passes.acquire(); });
    monitor->setReadings(meters, 500, 120);
    tick();
    tick();
    QTRY_COMPARE(poll().replyCount(), 1u);
    for (int i = 0; i < 5; ++i)
        tick();
    QCOMPARE(window->appState, int(APPSTATE_WAITFORVALIDWATTS));
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("0"));
    QCOMPARE(window->currentWattsLabel->styleSheet(), QStringLiteral("color: #ff0000;"));

    // A later reply is fresh even though the rower holds the same power.
    passes.release();
    QTRY_COMPARE(poll().replyCount(), 2u);
    tick();
    QCOMPARE(window->appState, int(APPSTATE_WAITFORTARGETWATTS));
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("120"));
    tick();
    QCOMPARE(window->appState, int(APPSTATE_GAMEON));
}

void TestChallenge::lostMonitorIsPolledAgainBeforeTheChallenge_data()
{
    QTest::addColumn<int>("lostIn");
    QTest::newRow("warming up") << int(APPSTATE_WAITFORVALIDWATTS);
    QTest::newRow("start panel up") << int(APPSTATE_WAITFORTARGETWATTS);
    QTest::newRow("try again") << int(APPSTATE_CONFIGURED);
}

// A monitor that stops answering before the challenge begins ends polling; the number shows
// "---" and polling starts again at the pace of discovery until the monitor answers.
void TestChallenge::lostMonitorIsPolledAgainBeforeTheChallenge()
{
    QFETCH(int, lostIn);
    start();
    if (lostIn == APPSTATE_CONFIGURED) {
        // The monitor goes away during a challenge and is still away at "Try Again".
        beginChallenge();
        monitor->queueCommandFailure(kMonitorPortMissing);
        QTRY_VERIFY(poll().isFinished());
        monitor->queueCommandFailure(kMonitorPortMissing);
        for (int i = 0; i < 6; ++i)
            tick();
        tickIntoSummary();
        tick(); // APPSTATE_CONFIGURED: the launch fails at once
    } else {
        tick();
        tick();
        row(meters, 500, 40);
        tick();
        if (lostIn == APPSTATE_WAITFORTARGETWATTS)
            tick();
        monitor->queueCommandFailure(kMonitorLinkFailed);
    }
    QTRY_VERIFY(poll().hasFailed() && poll().isFinished());
    const int state = window->appState;
    QVERIFY(state != APPSTATE_GAMEON);

    monitor->setReadings(meters, 500, 100);
    const int commands = monitor->callCount("CSAFE_command");
    int launchTick = 0;
    for (int tickNumber = 1; tickNumber <= 7 && launchTick == 0; ++tickNumber) {
        tick();
        QCOMPARE(window->appState, state);
        QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("---"));
        if (!poll().isFinished() || monitor->callCount("CSAFE_command") > commands)
            launchTick = tickNumber;
    }
    QCOMPARE(launchTick, 7);
    QTRY_COMPARE(poll().power(), 100u);

    // The monitor answers again: the challenge begins as usual.
    for (int i = 0; i < 3 && window->appState != APPSTATE_GAMEON; ++i) {
        const quint32 replies = poll().replyCount();
        QTRY_VERIFY(poll().replyCount() != replies);
        tick();
    }
    QCOMPARE(window->appState, int(APPSTATE_GAMEON));
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("100"));
}

void TestChallenge::configurationIsRead_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("customWatts");
    QTest::addColumn<int>("userWeight");
    QTest::addColumn<int>("target");

    QTest::addColumn<bool>("escape"); // closed with Escape instead of "Start!"

    QTest::newRow("80 W challenge") << "175" << QString() << 175 << 80 << false;
    QTest::newRow("custom 250 W") << "150"
                                  << "250" << 150 << 250 << false;
    // "Start!" refuses an empty custom target; Escape leaves the fields to be read as they are.
    QTest::newRow("custom left empty, Escape") << "150"
                                               << "" << 150 << 0 << true;
    QTest::newRow("80 W, Escape") << "160" << QString() << 160 << 80 << true;
}

void TestChallenge::configurationIsRead()
{
    QFETCH(QString, weight);
    QFETCH(QString, customWatts);
    QFETCH(int, userWeight);
    QFETCH(int, target);
    QFETCH(bool, escape);

    StartUpAnswers answers { weight, customWatts, {} };
    answers.closeWithEscape = escape;
    start(answers);
    QCOMPARE(window->userWeight, userWeight);
    QCOMPARE(window->targetWatts, quint32(target));
    QCOMPARE(window->wattmeter->target(), target);
    QCOMPARE(window->appState, int(APPSTATE_CONFIGURED));
    const auto *panel = window->findChild<StartChallengeDialog *>();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->instructionsLabel->text(),
        QString::asprintf("Row as long as you can without dropping below %d Watts.  Once the "
                          "watt meter drops into the red, the challenge is over. Good Luck!",
            target));
}

void TestChallenge::statisticsFollowTheRower()
{
    start({ "175", {}, {} });
    meters = 1234;
    beginChallenge();
    now += 65'000;
    row(26204, 240, 90);
    tick();
    QCOMPARE(window->timeRowedLabel->text(), QStringLiteral("Time Rowed: 01:05"));
    QCOMPARE(window->metersRowedLabel->text(), QStringLiteral("Meters Rowed: 2497"));
    QCOMPARE(window->caloriesBurnedLabel->text(), QStringLiteral("Calories Burned: 18"));
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("90"));
    QCOMPARE(window->currentWattsLabel->styleSheet(), QStringLiteral("color: #ffff00;"));

    // An hour later the time shows hours.
    now += 3600'000;
    row(30000, 240, 95);
    tick();
    QCOMPARE(window->timeRowedLabel->text(), QStringLiteral("Time Rowed: 1:01:05"));
}

void TestChallenge::sixthStalledTickEndsTheChallenge()
{
    start({ "150", {}, logPath() }, true);
    beginChallenge();
    // Stalled ticks count whether or not the distance moved in between.
    for (int stalled = 1; stalled <= 5; ++stalled) {
        row(meters += 50, 500, 100);
        tick();
        tick(); // the distance has not moved since the last tick
        QCOMPARE(window->appState, int(APPSTATE_GAMEON));
    }
    tickIntoSummary();
    QCOMPARE(window->appState, int(APPSTATE_CONFIGURED));
    QVERIFY(logText().contains("Game over due to rower stopped rowing"));
    QVERIFY(!logText().contains("watts falling"));
}

void TestChallenge::lowReadingEndsTheChallenge()
{
    start({ "150", {}, logPath() }, true);
    beginChallenge();
    row(meters += 50, 500, 80); // at the target: the challenge goes on, the number is red
    tick();
    QCOMPARE(window->appState, int(APPSTATE_GAMEON));
    QCOMPARE(window->currentWattsLabel->styleSheet(), QStringLiteral("color: #ff0000;"));
    row(meters += 50, 500, 79);
    tickIntoSummary();
    QVERIFY(logText().contains("Game over due to watts falling below threshold"));
}

void TestChallenge::tryAgainStartsOver()
{
    start();
    beginChallenge();
    now += 30'000;
    row(meters + 1500, 500, 100);
    tick();
    row(meters + 1600, 500, 20);
    now += 1'000;
    tickIntoSummary();
    QCOMPARE(summaryTexts,
        QStringList({ "Time Rowed: 00:31", "Meters Rowed: 160", "Calories Burned: 2" }));
    // The summary's answer came from this tick: the tail shows its reading.
    QCOMPARE(window->appState, int(APPSTATE_CONFIGURED));
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("20"));
    QCOMPARE(window->timeRowedLabel->text(), QStringLiteral("Time Rowed:"));
    QCOMPARE(window->metersRowedLabel->text(), QStringLiteral("Meters Rowed:"));
    QCOMPARE(window->caloriesBurnedLabel->text(), QStringLiteral("Calories Burned:"));
    QVERIFY(window->findChild<StartChallengeDialog *>()->isVisible());
    QCOMPARE(window->stalledTicks, 0u);
    QCOMPARE(window->lastDistance, 0u);

    // The poll thread kept running: it is not launched again, and the next challenge starts.
    const int commands = monitor->callCount("CSAFE_command");
    tick();
    QCOMPARE(window->appState, int(APPSTATE_CAPTUREBOGUSWATTS));
    QVERIFY(!poll().isStopped());
    QTRY_VERIFY(monitor->callCount("CSAFE_command") > commands);
}

// Each summary opens centred over the main window, wherever the last one was left: a window
// manager moves a dialog when it first shows it, and Qt then stops centring it.
void TestChallenge::summaryOpensOverTheWindow()
{
    start();
    window->move(100, 50);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *summary = window->findChild<SummaryDialog *>();
    QList<QPoint> offsets;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, summary, [&] {
        if (!summary->isVisible())
            return;
        offsets.append(summary->geometry().center() - window->geometry().center());
        summary->move(0, 0); // where a window manager may leave it
        QTest::mouseClick(summary->resetButton, Qt::LeftButton);
    });
    watcher.start(10);
    beginChallenge();
    for (int round = 0; round < 3; ++round) {
        if (round > 0) { // after "Try Again"
            row(meters, 500, 0);
            tick(); // configured
            tick(); // stale reading captured
            row(meters, 500, 100);
            tick(); // fresh reading
            tick();
            QCOMPARE(window->appState, int(APPSTATE_GAMEON));
        }
        row(meters += 100, 500, 50);
        tick();
        QCOMPARE(offsets.size(), round + 1);
        QVERIFY2(offsets.last().manhattanLength() <= 1,
            qPrintable(QStringLiteral("round %1: %2, %3 from the centre")
                           .arg(round + 1)
                           .arg(offsets.last().x())
                           .arg(offsets.last().y())));
    }
}

void TestChallenge::ticksDuringTheSummaryDoNothing()
{
    start();
    beginChallenge();
    row(meters + 100, 500, 20);
    QString numberDuringSummary;
    int stateDuringSummary = -1;
    QTimer::singleShot(0, window.get(), [&] {
        // The timer keeps ticking while the rower reads the summary.
        row(meters + 200, 500, 150);
        tick();
        tick();
        numberDuringSummary = window->currentWattsLabel->text();
        stateDuringSummary = window->appState;
        SummaryDialog *summary = window->findChild<SummaryDialog *>();
        QVERIFY(summary->isVisible());
        QTest::mouseClick(summary->resetButton, Qt::LeftButton);
    });
    tick();
    QCOMPARE(stateDuringSummary, int(APPSTATE_GAMEON));
    QCOMPARE(numberDuringSummary, QString());
    QCOMPARE(window->appState, int(APPSTATE_CONFIGURED));
}

void TestChallenge::paceZeroKeepsTheCalories()
{
    start({ "175", {}, {} });
    beginChallenge();
    now += 1800'000;
    row(meters += 50, 240, 100);
    tick();
    QCOMPARE(window->caloriesBurnedLabel->text(), QStringLiteral("Calories Burned: 498"));
    now += 1'000;
    row(meters += 50, 0, 100);
    tick();
    QCOMPARE(window->appState, int(APPSTATE_GAMEON));
    QCOMPARE(window->caloriesBurnedLabel->text(), QStringLiteral("Calories Burned: 498"));
}

void TestChallenge::monitorResetKeepsTheDistance()
{
    start();
    meters = 20000;
    beginChallenge();
    row(25000, 500, 100);
    tick();
    QCOMPARE(window->metersRowedLabel->text(), QStringLiteral("Meters Rowed: 500"));
    row(30, 500, 100); // the monitor was reset and has counted 3 m since
    tick();
    QCOMPARE(window->metersRowedLabel->text(), QStringLiteral("Meters Rowed: 500"));
    row(1030, 500, 100);
    tick();
    QCOMPARE(window->metersRowedLabel->text(), QStringLiteral("Meters Rowed: 600"));
}

void TestChallenge::discoveryRetriesEverySeventhTick()
{
    monitor->setDiscovery(MonitorModel::KV20, 1, 0);
    monitor->setDiscovery(MonitorModel::KV30, 1, 0);
    start();
    QList<int> searchingTicks;
    for (int tickNumber = 1; tickNumber <= 16; ++tickNumber) {
        const int before = monitor->callCount("DDI_discover_kv20s");
        tick();
        QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("---"));
        if (monitor->callCount("DDI_discover_kv20s") > before)
            searchingTicks << tickNumber;
    }
    QCOMPARE(searchingTicks, QList<int>({ 1, 8, 15 }));
    QCOMPARE(window->appState, int(APPSTATE_CONFIGURED));

    // Once a monitor answers, the next search finds it and the challenge moves on.
    monitor->setDiscovery(MonitorModel::KV30, 0, 1);
    for (int i = 0; i < 6; ++i)
        tick();
    QVERIFY(window->erg.monitorFound());
    tick();
    QCOMPARE(window->appState, int(APPSTATE_CAPTUREBOGUSWATTS));
}

void TestChallenge::debugLogHoldsTheWholeChallenge()
{
    start({ "150", "90", logPath() }, true);
    beginChallenge(100);
    row(meters += 100, 500, 50);
    tickIntoSummary();

    const QString log = logText();
    QVERIFY(log.contains("Target Watts: 90, User Weight: 150"));
    QVERIFY(log.contains("<TD>Powerhold version</TD>\n    <TD>" POWERHOLD_VERSION "</TD>"));
    QVERIFY(log.contains("Row as long as you can without dropping below 90 Watts."));
    QRegularExpression stateCell("<TD>(APPSTATE_[A-Z]+)</TD>");
    QStringList states;
    for (const auto &match : stateCell.globalMatch(log))
        states << match.captured(1);
    QCOMPARE(states,
        QStringList(
            { "APPSTATE_CONFIGURED", "APPSTATE_CAPTUREBOGUSWATTS", "APPSTATE_WAITFORVALIDWATTS",
                "APPSTATE_WAITFORTARGETWATTS", "APPSTATE_GAMEON", "APPSTATE_GAMEOVER" }));
    QVERIFY(log.contains("Calories Burned Computation"));
    QVERIFY(log.contains("No KV Detected, retrying"));
    QVERIFY(log.contains("Launching Erg Communications Thread"));
}

QTEST_MAIN(TestChallenge)
#include "tst_challenge.moc"
