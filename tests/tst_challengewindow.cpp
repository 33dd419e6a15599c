// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/powerholddialog.h"
#include "app/version.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/summarydialog.h"
#include "logrows.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"
#include "scriptedmonitor.h"
#include "startupanswers.h"

#include <QAccessible>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// A rower rowing at a steady pace: each reply is 2.5 m on from the one before, at 120 W.
class SteadyRower : public ScriptedMonitor
{
public:
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override
    {
        setReadings(meters += 25, 500, 120);
        return ScriptedMonitor::command(unitAddress, elements, reply);
    }

private:
    std::atomic<uint32_t> meters { 1000 };
};

constexpr int kReplyTimeout = 10000;

} // namespace

// The main window as the rower meets it, ticked by hand as its timer would tick it, against a
// scripted monitor polled by the real poll thread and a clock the test sets.
class TestChallengeWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void challengeBeginsAtTheFourthTick();
    void configurationIsRead_data();
    void configurationIsRead();
    void statisticsFollowTheRower();
    void quickTicksNeverEndAChallenge();
    void silentMonitorEndsTheChallenge();
    void lostMonitorIsPolledAgainBeforeTheChallenge_data();
    void lostMonitorIsPolledAgainBeforeTheChallenge();
    void tryAgainStartsOver();
    void summaryOpensOverTheWindow();
    void ticksDuringTheSummaryDoNothing();
    void discoveryRetriesEverySeventhTick();
    void debugLogHoldsTheWholeChallenge();
    void screenReaderReadsThePowerShown();

private:
    void start(const StartUpAnswers &answers = {}, bool debug = false);
    void tick();
    // Waits until the poll thread has stored a reply with the readings the monitor has now: the
    // reply to the command after the next one, since one may be under way.
    void awaitReply();
    // From the first tick on, plays ticks until the challenge runs at this power.
    void beginChallenge(quint32 power = 100);
    // The tick that ends the challenge; answers the summary dialog with "Try Again".
    void tickIntoSummary();
    // A log file of the running test's own, so that the save dialog never asks to overwrite.
    QString logPath() const;
    QStringList logRows() const;
    // Waits until the poll thread has ended so many times; the debug log must be on.
    void awaitPollingEnded(int times);
    const StartChallengeDialog *startPanel() const;

    std::shared_ptr<ScriptedMonitor> monitor;
    std::unique_ptr<PowerholdDialog> window;
    qint64 now = 0;
    quint32 meters = 0;
    QTemporaryDir folder;
    QStringList summaryTexts;
};

void TestChallengeWindow::init()
{
    monitor = installScriptedMonitor();
    now = 0;
    meters = 1000;
    summaryTexts.clear();
}

void TestChallengeWindow::cleanup()
{
    window.reset();
    removeScriptedMonitor();
}

void TestChallengeWindow::start(const StartUpAnswers &answers, bool debug)
{
    answerStartUpDialogs(answers);
    window = std::make_unique<PowerholdDialog>(nullptr, debug, [this] { return now; });
    // The test ticks by hand.
    window->findChild<QTimer *>()->stop();
}

void TestChallengeWindow::tick()
{
    QVERIFY(QMetaObject::invokeMethod(window.get(), "updateCurrentWatts"));
}

void TestChallengeWindow::awaitReply()
{
    const int commands = monitor->callCount("CSAFE_command");
    QTRY_VERIFY_WITH_TIMEOUT(monitor->callCount("CSAFE_command") >= commands + 2, kReplyTimeout);
}

void TestChallengeWindow::beginChallenge(quint32 power)
{
    tick(); // discovery
    monitor->setReadings(meters, 500, quint16(power));
    tick(); // launches polling
    tick(); // the reading now is stale
    awaitReply();
    tick(); // a fresh one
    QVERIFY(startPanel()->isVisible());
    tick();
    QVERIFY(startPanel()->isHidden());
}

void TestChallengeWindow::tickIntoSummary()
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

QString TestChallengeWindow::logPath() const
{
    return folder.filePath(QStringLiteral("%1-%2.html")
                               .arg(QTest::currentTestFunction(), QTest::currentDataTag())
                               .replace(' ', '-'));
}

QStringList TestChallengeWindow::logRows() const
{
    QList<LogRow> rows;
    QString error;
    if (!readLogRows(logPath(), rows, error))
        return { error };
    return rowTexts(rows);
}

void TestChallengeWindow::awaitPollingEnded(int times)
{
    QTRY_COMPARE_WITH_TIMEOUT(
        logRows().filter("T5Erg::PollThread->Exiting").size(), times, kReplyTimeout);
}

const StartChallengeDialog *TestChallengeWindow::startPanel() const
{
    return window->findChild<StartChallengeDialog *>();
}

void TestChallengeWindow::challengeBeginsAtTheFourthTick()
{
    start();
    tick();
    monitor->setReadings(meters, 500, 120);
    const QStringList numbers = { "0", "0", "120", "120" };
    for (int i = 0; i < numbers.size(); ++i) {
        if (i == 2)
            awaitReply();
        QVERIFY(startPanel()->isVisible());
        tick();
        QCOMPARE(window->currentWattsLabel->text(), numbers.at(i));
    }
    QVERIFY(startPanel()->isHidden());
    QCOMPARE(window->currentWattsLabel->styleSheet(), QStringLiteral("color: #00ff00;"));
    QCOMPARE(window->wattmeter->watts(), 120);
    // The challenge's time runs from that tick.
    now += 5'000;
    tick();
    QCOMPARE(window->timeRowedLabel->text(), QStringLiteral("Time Rowed: 00:05"));
}

void TestChallengeWindow::configurationIsRead_data()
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

void TestChallengeWindow::configurationIsRead()
{
    QFETCH(QString, weight);
    QFETCH(QString, customWatts);
    QFETCH(int, userWeight);
    QFETCH(int, target);
    QFETCH(bool, escape);

    StartUpAnswers answers { weight, customWatts, logPath() };
    answers.closeWithEscape = escape;
    start(answers, true);
    QVERIFY(logRows().contains(
        QStringLiteral("User configuration dialog closed | Target Watts: %1, User Weight: %2")
            .arg(target)
            .arg(userWeight)));
    QCOMPARE(window->wattmeter->target(), target);
    QVERIFY(startPanel()->isVisible());
    QCOMPARE(startPanel()->instructionsLabel->text(),
        QString::asprintf("Row as long as you can without dropping below %d Watts.  Once the "
                          "watt meter drops into the red, the challenge is over. Good Luck!",
            target));
}

void TestChallengeWindow::statisticsFollowTheRower()
{
    start({ "175", {}, {} });
    meters = 1234;
    beginChallenge();
    now += 65'000;
    monitor->setReadings(26204, 240, 90);
    awaitReply();
    tick();
    QCOMPARE(window->timeRowedLabel->text(), QStringLiteral("Time Rowed: 01:05"));
    QCOMPARE(window->metersRowedLabel->text(), QStringLiteral("Meters Rowed: 2497"));
    QCOMPARE(window->caloriesBurnedLabel->text(), QStringLiteral("Calories Burned: 18"));
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("90"));
    QCOMPARE(window->currentWattsLabel->styleSheet(), QStringLiteral("color: #ffff00;"));

    // An hour later the time shows hours.
    now += 3600'000;
    monitor->setReadings(30000, 240, 95);
    awaitReply();
    tick();
    QCOMPARE(window->timeRowedLabel->text(), QStringLiteral("Time Rowed: 1:01:05"));
}

// Ticks that come before the poll thread's next reply (a busy machine, a slow line) do not tell
// a rower who rows on that they stopped.
void TestChallengeWindow::quickTicksNeverEndAChallenge()
{
    monitor = std::make_shared<SteadyRower>();
    installMonitorBackend(monitor);
    start();
    beginChallenge(120);
    bool summaryShown = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *summary = window->findChild<SummaryDialog *>();
        if (!summary->isVisible())
            return;
        summaryShown = true;
        QTest::mouseClick(summary->resetButton, Qt::LeftButton);
    });
    watcher.start(10);
    for (int i = 0; i < 30; ++i) {
        tick();
        QTest::qWait(20);
    }
    QVERIFY(!summaryShown);
    QVERIFY(startPanel()->isHidden());
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("120"));
    QVERIFY(window->metersRowedLabel->text().startsWith("Meters Rowed: "));
    QVERIFY(window->metersRowedLabel->text() != QStringLiteral("Meters Rowed:"));
}

// Polling ends on the monitor's first failed command; the readings freeze, and the sixth tick
// after that ends the challenge as a rower who stopped.
void TestChallengeWindow::silentMonitorEndsTheChallenge()
{
    start({ "150", {}, logPath() }, true);
    beginChallenge();
    tick(); // the first tick of the running challenge: not stalled, whether a reply came or not
    monitor->queueCommandFailure(kMonitorTimeout);
    awaitPollingEnded(1);
    for (int stalled = 1; stalled <= 5; ++stalled) {
        tick();
        QVERIFY(startPanel()->isHidden());
        QVERIFY(window->timeRowedLabel->text().startsWith("Time Rowed: "));
    }
    tickIntoSummary();
    QVERIFY(startPanel()->isVisible());
    QCOMPARE(logRows().filter("Game over due to"),
        QStringList { "Game over due to rower stopped rowing | &nbsp;" });
}

void TestChallengeWindow::lostMonitorIsPolledAgainBeforeTheChallenge_data()
{
    QTest::addColumn<QString>("lostIn"); // the state the challenge waits in
    QTest::newRow("warming up") << "APPSTATE_WAITFORVALIDWATTS";
    QTest::newRow("start panel up") << "APPSTATE_WAITFORTARGETWATTS";
    QTest::newRow("try again") << "APPSTATE_CAPTUREBOGUSWATTS";
}

// A monitor that stops answering before the challenge begins ends polling; the number shows
// "---" and polling starts again at the pace of discovery until the monitor answers.
void TestChallengeWindow::lostMonitorIsPolledAgainBeforeTheChallenge()
{
    QFETCH(QString, lostIn);
    start({ "150", {}, logPath() }, true);
    int endings = 1;
    if (lostIn == "APPSTATE_CAPTUREBOGUSWATTS") {
        // The monitor goes away during a challenge and is still away at "Try Again".
        beginChallenge();
        tick();
        monitor->queueCommandFailure(kMonitorPortMissing);
        awaitPollingEnded(1);
        monitor->queueCommandFailure(kMonitorPortMissing);
        for (int i = 0; i < 5; ++i)
            tick();
        tickIntoSummary();
        tick(); // APPSTATE_CONFIGURED: the launch fails at once
        endings = 2;
    } else {
        tick();
        monitor->setReadings(meters, 500, 40);
        tick();
        tick();
        if (lostIn == "APPSTATE_WAITFORTARGETWATTS") {
            awaitReply();
            tick();
        }
        monitor->queueCommandFailure(kMonitorLinkFailed);
    }
    awaitPollingEnded(endings);
    const QStringList states = logRows().filter(QRegularExpression("^APPSTATE_"));
    QCOMPARE(states.last(), lostIn);

    monitor->setReadings(meters, 500, 100);
    const auto launches
        = [this] { return logRows().filter("Launching Erg Communications Thread").size(); };
    const int launchesBefore = launches();
    int launchTick = 0;
    for (int tickNumber = 1; tickNumber <= 7 && launchTick == 0; ++tickNumber) {
        tick();
        QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("---"));
        if (launches() > launchesBefore)
            launchTick = tickNumber;
    }
    QCOMPARE(launchTick, 7);
    QCOMPARE(launches(), launchesBefore + 1);
    // The state waited where it was.
    QCOMPARE(logRows().filter(QRegularExpression("^APPSTATE_")), states);

    // The monitor answers again: the challenge begins as usual.
    for (int i = 0; i < 3 && !startPanel()->isHidden(); ++i) {
        awaitReply();
        tick();
    }
    QVERIFY(startPanel()->isHidden());
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("100"));
}

void TestChallengeWindow::tryAgainStartsOver()
{
    start({ "150", {}, logPath() }, true);
    beginChallenge();
    now += 30'000;
    monitor->setReadings(meters + 1500, 500, 100);
    awaitReply();
    tick();
    monitor->setReadings(meters + 1600, 500, 20);
    awaitReply();
    now += 1'000;
    // Wherever a window manager left the panel, it comes back in the logo's corner.
    auto *panel = window->findChild<StartChallengeDialog *>();
    const QPoint corner = panel->pos();
    panel->move(corner + QPoint(300, -200));
    tickIntoSummary();
    QCOMPARE(summaryTexts,
        QStringList({ "Time Rowed: 00:31", "Meters Rowed: 160", "Calories Burned: 2" }));
    QCOMPARE(panel->pos(), corner);
    // The summary's answer came from this tick: the tail shows its reading.
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("20"));
    QCOMPARE(window->wattmeter->watts(), 20);
    QCOMPARE(window->timeRowedLabel->text(), QStringLiteral("Time Rowed:"));
    QCOMPARE(window->metersRowedLabel->text(), QStringLiteral("Meters Rowed:"));
    QCOMPARE(window->caloriesBurnedLabel->text(), QStringLiteral("Calories Burned:"));
    QVERIFY(startPanel()->isVisible());
    QCOMPARE(logRows().filter(QRegularExpression("^APPSTATE_")).last(),
        QStringLiteral("APPSTATE_GAMEOVER"));

    // The poll thread kept running: it is not launched again, and the next challenge starts.
    tick();
    QCOMPARE(logRows().filter(QRegularExpression("^APPSTATE_")).last(2),
        QStringList({ "APPSTATE_CONFIGURED", "APPSTATE_CAPTUREBOGUSWATTS" }));
    QCOMPARE(logRows().filter("Launching Erg Communications Thread").size(), 1);
    tick();
    awaitReply();
    tick();
    tick();
    QVERIFY(startPanel()->isVisible()); // 20 W: below the target
    monitor->setReadings(meters + 1700, 500, 100);
    awaitReply();
    tick();
    QVERIFY(startPanel()->isHidden());
}

// Each summary opens centred over the main window, wherever the last one was left: a window
// manager moves a dialog when it first shows it, and Qt then stops centring it.
void TestChallengeWindow::summaryOpensOverTheWindow()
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
            monitor->setReadings(meters, 500, 100);
            tick(); // configured
            tick(); // stale reading captured
            awaitReply();
            tick(); // fresh reading
            tick();
            QVERIFY(startPanel()->isHidden());
        }
        monitor->setReadings(meters += 100, 500, 50);
        awaitReply();
        tick();
        QCOMPARE(offsets.size(), round + 1);
        QVERIFY2(offsets.last().manhattanLength() <= 1,
            qPrintable(QStringLiteral("round %1: %2, %3 from the centre")
                           .arg(round + 1)
                           .arg(offsets.last().x())
                           .arg(offsets.last().y())));
    }
}

void TestChallengeWindow::ticksDuringTheSummaryDoNothing()
{
    start();
    beginChallenge();
    monitor->setReadings(meters + 100, 500, 20);
    awaitReply();
    QString numberDuringSummary;
    bool panelDuringSummary = true;
    QTimer::singleShot(0, window.get(), [&] {
        // The timer keeps ticking while the rower reads the summary.
        monitor->setReadings(meters + 200, 500, 150);
        awaitReply();
        for (int i = 0; i < 6; ++i)
            tick();
        numberDuringSummary = window->currentWattsLabel->text();
        panelDuringSummary = startPanel()->isVisible();
        SummaryDialog *summary = window->findChild<SummaryDialog *>();
        QVERIFY(summary->isVisible());
        QTest::mouseClick(summary->resetButton, Qt::LeftButton);
    });
    tick();
    QCOMPARE(numberDuringSummary, QString());
    QVERIFY(!panelDuringSummary);
    QVERIFY(startPanel()->isVisible());
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("20"));
}

void TestChallengeWindow::discoveryRetriesEverySeventhTick()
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
    QCOMPARE(monitor->callCount("CSAFE_command"), 0);

    // Once a monitor answers, the next search finds it and the challenge moves on.
    monitor->setDiscovery(MonitorModel::KV30, 0, 1);
    for (int i = 0; i < 6; ++i)
        tick();
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("---"));
    tick();
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("0"));
    QTRY_VERIFY(monitor->callCount("CSAFE_command") > 0);
}

void TestChallengeWindow::debugLogHoldsTheWholeChallenge()
{
    start({ "150", "90", logPath() }, true);
    beginChallenge(100);
    monitor->setReadings(meters += 100, 500, 50);
    awaitReply();
    tickIntoSummary();

    QFile file(logPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromLatin1(file.readAll());
    QVERIFY(log.contains("Target Watts: 90, User Weight: 150"));
    QVERIFY(log.contains("<TD>Powerhold version</TD>\n    <TD>" POWERHOLD_VERSION "</TD>"));
    QVERIFY(log.contains("Row as long as you can without dropping below 90 Watts."));
    QCOMPARE(logRows().filter(QRegularExpression("^APPSTATE_")),
        QStringList(
            { "APPSTATE_CONFIGURED", "APPSTATE_CAPTUREBOGUSWATTS", "APPSTATE_WAITFORVALIDWATTS",
                "APPSTATE_WAITFORTARGETWATTS", "APPSTATE_GAMEON", "APPSTATE_GAMEOVER" }));
    QVERIFY(log.contains("Calories Burned Computation"));
    QVERIFY(log.contains("No KV Detected, retrying"));
    QVERIFY(log.contains("Launching Erg Communications Thread"));
    QCOMPARE(logRows().filter("Game over due to"),
        QStringList { "Game over due to watts falling below threshold | &nbsp;" });
}

// During a challenge a screen reader reads the power shown from the gauge's value and from the
// number's name, and both follow each new reading.
void TestChallengeWindow::screenReaderReadsThePowerShown()
{
    start();
    beginChallenge(137);
    QAccessibleInterface *gauge = QAccessible::queryAccessibleInterface(window->wattmeter);
    QAccessibleInterface *number = QAccessible::queryAccessibleInterface(window->currentWattsLabel);
    QCOMPARE(gauge->text(QAccessible::Name), QStringLiteral("Power"));
    QCOMPARE(number->text(QAccessible::Description), QStringLiteral("Current power in watts"));
    for (quint16 watts : { 137, 162, 95 }) {
        if (watts != 137) {
            monitor->setReadings(meters += 25, 500, watts);
            awaitReply();
            tick();
        }
        const QString shown = window->currentWattsLabel->text();
        QCOMPARE(shown, QString::number(watts));
        QCOMPARE(gauge->valueInterface()->currentValue().toString(), shown);
        QCOMPARE(number->text(QAccessible::Name), shown);
    }
}

QTEST_MAIN(TestChallengeWindow)
#include "tst_challengewindow.moc"
