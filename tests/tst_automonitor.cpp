// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/powerholddialog.h"
#include "dialogs/configchallengedialog.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/summarydialog.h"
#include "logrows.h"
#include "monitorlib/automonitorswitch.h"
#include "monitorlib/ble/blemonitor.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"
#include "scriptedmonitor.h"
#include "standarderror.h"
#include "startupanswers.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Stands in as the simulated rower does under "auto", with readings the test sets.
class StandIn : public ScriptedMonitor
{
public:
    bool simulated() const override { return true; }
};

constexpr const char *kLateDetail = "the monitor on USB at /dev/hidraw7";
constexpr int kReplyTimeout = 10000;

constexpr const char *kRowerAddress = "C0:FF:EE:00:00:01";
constexpr const char *kRowerChoice
    = "the Bluetooth rower C0:FF:EE:00:00:01 \"Test Rower\", the only one heard";

// What the Bluetooth side finds when asked: a rower that connects, a scan that fails on the
// computer's side, or nothing yet.
enum class Radio { Silent, Rower, NoAdapter, AdapterOff };

// The Bluetooth side of "auto" as a test plays it: each request for a connection reports what
// the radio finds now, as the central would once its scan has ended.
class ScriptedRadio : public BleLink
{
public:
    ScriptedRadio(BleReadings &readings, std::shared_ptr<std::atomic<Radio>> radio)
        : m_readings(readings)
        , m_radio(std::move(radio))
    {
    }
    void connectInBackground() override
    {
        switch (m_radio->load()) {
        case Radio::Silent:
            m_readings.disconnected("no Bluetooth rower that offers Rower Data was found");
            break;
        case Radio::Rower:
            m_readings.chose(kRowerChoice);
            m_readings.connected(
                { kRowerAddress, "Test Rower", "1.2.0", "rev B", "SN42", {}, {}, {} });
            break;
        case Radio::NoAdapter:
            m_readings.disconnected("the Bluetooth scan failed: no adapter", kMonitorNoAdapter);
            break;
        case Radio::AdapterOff:
            m_readings.disconnected("the Bluetooth scan failed: powered off", kMonitorAdapterOff);
            break;
        }
    }

private:
    BleReadings &m_readings;
    const std::shared_ptr<std::atomic<Radio>> m_radio;
};

// Makes a Bluetooth monitor on the scripted radio, as the plugin would, and keeps where it is in
// monitor; readings is where the test's notifications go once the first look has made the link.
BluetoothMaker monitorOn(std::shared_ptr<std::atomic<Radio>> radio,
    std::shared_ptr<std::atomic<BleReadings *>> readings,
    std::shared_ptr<std::atomic<MonitorBackend *>> monitor
    = std::make_shared<std::atomic<MonitorBackend *>>(nullptr))
{
    return [radio, readings, monitor] {
        auto made = std::make_unique<BleMonitor>(
            [radio, readings](BleReadings &link) {
                readings->store(&link);
                return std::make_unique<ScriptedRadio>(link, radio);
            },
            std::chrono::steady_clock::now);
        monitor->store(made.get());
        return BackendChoice { std::move(made), 0, {}, {} };
    };
}

} // namespace

Q_DECLARE_METATYPE(Radio)

// Under "auto" the simulated rower stands in until a monitor is plugged in; the monitor then
// takes over before the next challenge begins, never in the middle of one.
class TestAutoMonitor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void searchLooksOffTheCallersThreadUntilItFinds();
    void monitorTakesOverDuringTheConfiguration();
    void monitorTakesOverBeforeTheChallengeBegins_data();
    void monitorTakesOverBeforeTheChallengeBegins();
    void noSwitchDuringAChallenge();
    void lateMonitorThisUserMayNotOpenSaysWhy();
    void lookPrefersUsbAndKeepsQuiet_data();
    void lookPrefersUsbAndKeepsQuiet();
    void bluetoothRowerTakesOver_data();
    void bluetoothRowerTakesOver();
    void withoutBluetoothTheSimulatedRowerStays_data();
    void withoutBluetoothTheSimulatedRowerStays();
    void bluetoothThatCannotBeMadeLeavesUsb();

private:
    // Under "auto" with the USB look of init() and a Bluetooth side whose radio finds what the
    // test sets.
    void searchUsbAndBluetooth();
    // Sends a Rower Data notification: 1000 m, 2:00/500 m and power.
    void notify(quint16 power);
    // Ticks until the number shows text; false when it never does.
    bool tickUntilShown(const QString &text);
    void start();
    // One tick, as the window's timer gives it.
    void tick();
    // Waits until the poll thread has stored a reply with the readings that monitor has now:
    // the reply to the command after the next one, since one may be under way.
    static void awaitReply(const ScriptedMonitor &monitor);
    // Plays the ticks until the challenge runs on monitor, which reports these, and one tick on:
    // from a configured challenge, or (not configured) from the tick that captures the stale
    // reading on.
    void beginChallenge(
        ScriptedMonitor &monitor, quint32 meters, quint16 power, bool configured = true);
    void plugIn();
    // A log file of the running test row's own.
    QString logPath() const;
    QStringList logRows() const;
    // The last state row of the debug log.
    QString lastState() const;
    bool startPanelUp() const;
    AutoMonitorSwitch::Look usbLook() const;

    std::shared_ptr<StandIn> standIn;
    std::shared_ptr<ScriptedMonitor> late;
    // Read by the search's thread at each look.
    std::shared_ptr<std::atomic<bool>> pluggedIn;
    std::shared_ptr<std::atomic<Radio>> radio;
    std::shared_ptr<std::atomic<BleReadings *>> rowerReadings;
    std::unique_ptr<PowerholdDialog> window;
    QTemporaryDir folder;
};

void TestAutoMonitor::init()
{
    standIn = std::make_shared<StandIn>();
    late = std::make_shared<ScriptedMonitor>();
    pluggedIn = std::make_shared<std::atomic<bool>>(false);
    radio = std::make_shared<std::atomic<Radio>>(Radio::Silent);
    rowerReadings = std::make_shared<std::atomic<BleReadings *>>(nullptr);
    installStandInMonitor(standIn, std::make_unique<AutoMonitorSwitch>(usbLook(), 1ms));
}

AutoMonitorSwitch::Look TestAutoMonitor::usbLook() const
{
    return [plugged = pluggedIn, monitor = late]() -> std::optional<LateMonitor> {
        if (!plugged->load())
            return std::nullopt;
        return LateMonitor { monitor, kLateDetail };
    };
}

void TestAutoMonitor::searchUsbAndBluetooth()
{
    installStandInMonitor(standIn,
        std::make_unique<AutoMonitorSwitch>(
            lookOnUsbAndBluetooth(usbLook(), monitorOn(radio, rowerReadings), [] { return true; }),
            1ms));
}

void TestAutoMonitor::notify(quint16 power)
{
    BleReadings *readings = rowerReadings->load();
    QVERIFY(readings);
    const QByteArray value = QByteArray::fromHex("2d00e803007800")
        + QByteArray(1, char(power & 0xFF)) + QByteArray(1, char(power >> 8));
    QCOMPARE(readings->notified(std::vector<uint8_t>(value.begin(), value.end())), std::string());
}

bool TestAutoMonitor::tickUntilShown(const QString &text)
{
    return QTest::qWaitFor(
        [&] {
            QMetaObject::invokeMethod(window.get(), "updateCurrentWatts");
            return window->currentWattsLabel->text() == text;
        },
        kReplyTimeout);
}

void TestAutoMonitor::cleanup()
{
    window.reset();
    installMonitorBackend(nullptr);
}

void TestAutoMonitor::start()
{
    answerStartUpDialogs({ "150", {}, logPath() });
    window = std::make_unique<PowerholdDialog>(nullptr, true, [] { return 0; });
    // The test ticks by hand.
    window->findChild<QTimer *>()->stop();
    QVERIFY(window->windowTitle().endsWith(" (simulated rower)"));
}

void TestAutoMonitor::tick()
{
    QVERIFY(QMetaObject::invokeMethod(window.get(), "updateCurrentWatts"));
}

void TestAutoMonitor::awaitReply(const ScriptedMonitor &monitor)
{
    const int commands = monitor.callCount("CSAFE_command");
    QTRY_VERIFY_WITH_TIMEOUT(monitor.callCount("CSAFE_command") >= commands + 2, kReplyTimeout);
}

void TestAutoMonitor::beginChallenge(
    ScriptedMonitor &monitor, quint32 meters, quint16 power, bool configured)
{
    monitor.setReadings(meters, 500, power);
    if (configured)
        tick(); // launches the poll thread
    tick(); // the stale reading
    QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("0"));
    awaitReply(monitor);
    tick(); // a fresh one
    QCOMPARE(window->currentWattsLabel->text(), QString::number(power));
    QVERIFY(startPanelUp());
    tick();
    QVERIFY(!startPanelUp());
    QCOMPARE(window->currentWattsLabel->text(), QString::number(power));
    // The distance rowed counts from this monitor's reading at the start.
    monitor.setReadings(meters + 1000, 500, power);
    awaitReply(monitor);
    tick();
    QCOMPARE(window->metersRowedLabel->text(), QStringLiteral("Meters Rowed: 100"));
}

void TestAutoMonitor::plugIn()
{
    pluggedIn->store(true);
    QTRY_VERIFY(lateMonitorFound());
}

QString TestAutoMonitor::logPath() const
{
    return folder.filePath(QStringLiteral("%1-%2.html")
                               .arg(QTest::currentTestFunction(), QTest::currentDataTag())
                               .replace(' ', '-'));
}

QStringList TestAutoMonitor::logRows() const
{
    QList<LogRow> rows;
    QString error;
    if (!readLogRows(logPath(), rows, error))
        return { error };
    return rowTexts(rows);
}

QString TestAutoMonitor::lastState() const
{
    const QStringList states = logRows().filter(QRegularExpression("^APPSTATE_"));
    return states.isEmpty() ? QString() : states.last();
}

bool TestAutoMonitor::startPanelUp() const
{
    return window->findChild<StartChallengeDialog *>()->isVisible();
}

void TestAutoMonitor::searchLooksOffTheCallersThreadUntilItFinds()
{
    auto looks = std::make_shared<std::atomic<int>>(0);
    auto lookedFromHere = std::make_shared<std::atomic<bool>>(false);
    const std::thread::id here = std::this_thread::get_id();
    AutoMonitorSwitch search(
        [=, plugged = pluggedIn, monitor = late]() -> std::optional<LateMonitor> {
            ++*looks;
            if (std::this_thread::get_id() == here)
                lookedFromHere->store(true);
            if (!plugged->load())
                return std::nullopt;
            return LateMonitor { monitor, kLateDetail };
        },
        1ms);
    search.start();

    // It keeps looking while nothing is plugged in, and has nothing to give.
    QTRY_VERIFY(*looks >= 3);
    QVERIFY(!search.found());
    QVERIFY(!search.take());

    pluggedIn->store(true);
    QTRY_VERIFY(search.found());
    const int looksToFind = *looks;
    std::optional<LateMonitor> found = search.take();
    QVERIFY(found);
    QVERIFY(found->backend == late);
    QCOMPARE(QString::fromStdString(found->detail), QString::fromLatin1(kLateDetail));
    // Given once; the search has ended with the look that found it.
    QVERIFY(!search.found());
    QVERIFY(!search.take());
    QCOMPARE(*looks, looksToFind);
    QVERIFY(!*lookedFromHere);
}

// The rower plugs the monitor in while typing the weight: a tick that comes meanwhile switches to
// it, and the challenge still waits for "Start!".
void TestAutoMonitor::monitorTakesOverDuringTheConfiguration()
{
    bool titleDropped = false;
    int commandsMeanwhile = -1;
    // Runs in the configuration dialog's own loop, where the window's timer ticks on.
    QTimer::singleShot(0, qApp, [&] {
        auto *config = qobject_cast<ConfigChallengeDialog *>(QApplication::activeModalWidget());
        auto *dialog = config ? qobject_cast<PowerholdDialog *>(config->parentWidget()) : nullptr;
        if (dialog) {
            pluggedIn->store(true);
            titleDropped = QTest::qWaitFor(
                [dialog] { return dialog->windowTitle() == QStringLiteral("T5 Powerhold"); });
            // The challenge is not set up yet: the ticks meanwhile do not launch polling.
            QTest::qWait(1200);
            commandsMeanwhile = late->callCount("CSAFE_command");
        }
        if (config) {
            QTest::keyClicks(config->weightEdit, QStringLiteral("150"));
            QTest::mouseClick(config->startButton, Qt::LeftButton);
        }
    });
    window = std::make_unique<PowerholdDialog>(nullptr, false, [] { return 0; });
    window->findChild<QTimer *>()->stop();
    QVERIFY(titleDropped);
    QCOMPARE(commandsMeanwhile, 0);
    QVERIFY(startPanelUp());
    beginChallenge(*late, 90000, 150);
    QCOMPARE(standIn->callCount("CSAFE_command"), 0);
}

void TestAutoMonitor::monitorTakesOverBeforeTheChallengeBegins_data()
{
    QTest::addColumn<int>("ticks"); // after the discovery
    QTest::addColumn<QString>("state"); // the last state row then

    QTest::newRow("before polling") << 0 << QString();
    QTest::newRow("waiting for a fresh reading") << 2 << "APPSTATE_WAITFORVALIDWATTS";
    QTest::newRow("waiting for the target") << 3 << "APPSTATE_WAITFORTARGETWATTS";
}

void TestAutoMonitor::monitorTakesOverBeforeTheChallengeBegins()
{
    QFETCH(int, ticks);
    QFETCH(QString, state);
    start();
    // The simulated rower sits just below the target; the monitor's rower has not begun.
    standIn->setReadings(1000, 600, 70);
    late->setReadings(90000, 400, 0);
    tick(); // discovery
    for (int i = 0; i < ticks; ++i) {
        if (i == 2)
            awaitReply(*standIn);
        tick();
    }
    QCOMPARE(lastState(), state);
    plugIn();

    tick();
    QVERIFY(!lateMonitorFound());
    QCOMPARE(window->windowTitle(), QStringLiteral("T5 Powerhold"));
    const QStringList rows = logRows();
    QCOMPARE(rows.filter(QRegularExpression("^Monitor \\| ")),
        QStringList({ "Monitor | a monitor the program installed",
            QStringLiteral("Monitor | a monitor the program installed: %1").arg(kLateDetail) }));
    // Brought up as the first monitor was, and the challenge starts over on its readings.
    const std::vector<std::string> lateCalls = late->calls();
    QCOMPARE(std::vector<std::string>(lateCalls.begin(), lateCalls.begin() + 2),
        std::vector<std::string>({ "DDI_init", "CSAFE_init_protocol(100)" }));
    QCOMPARE(rows.filter("APPSTATE_CONFIGURED").size(), ticks == 0 ? 1 : 2);
    QCOMPARE(lastState(), QStringLiteral("APPSTATE_CAPTUREBOGUSWATTS"));
    const int standInCommands = standIn->callCount("CSAFE_command");
    beginChallenge(*late, 90000, 150, false);
    QCOMPARE(standIn->callCount("CSAFE_command"), standInCommands);
}

void TestAutoMonitor::noSwitchDuringAChallenge()
{
    start();
    tick(); // discovery
    beginChallenge(*standIn, 5000, 100);
    plugIn();

    late->setReadings(90000, 400, 150);
    for (quint32 meters = 6100; meters < 6400; meters += 100) {
        standIn->setReadings(meters, 500, 110);
        awaitReply(*standIn);
        tick();
        QVERIFY(!startPanelUp());
        QCOMPARE(window->currentWattsLabel->text(), QStringLiteral("110"));
    }
    QCOMPARE(lastState(), QStringLiteral("APPSTATE_GAMEON"));
    QVERIFY(window->windowTitle().endsWith(" (simulated rower)"));
    QVERIFY(lateMonitorFound());
    QCOMPARE(late->callCount("CSAFE_command"), 0);

    // The challenge ends; the monitor takes over at the first tick after "Try Again".
    standIn->setReadings(6400, 500, 40);
    awaitReply(*standIn);
    QTimer::singleShot(0, window.get(), [this] {
        QVERIFY(window->windowTitle().endsWith(" (simulated rower)"));
        QTest::mouseClick(window->findChild<SummaryDialog *>()->resetButton, Qt::LeftButton);
    });
    tick();
    QCOMPARE(lastState(), QStringLiteral("APPSTATE_GAMEOVER"));
    QVERIFY(startPanelUp());
    tick();
    QCOMPARE(window->windowTitle(), QStringLiteral("T5 Powerhold"));
    QCOMPARE(lastState(), QStringLiteral("APPSTATE_CAPTUREBOGUSWATTS"));
    beginChallenge(*late, 90000, 150, false);
}

// Plugged in late, a monitor that this user may not open is taken as at start, and the window
// says why it gives no readings and what to do.
void TestAutoMonitor::lateMonitorThisUserMayNotOpenSaysWhy()
{
    late->setDiscovery(MonitorModel::KV20, kMonitorPortDenied, 0);
    start();
    tick(); // discovery
    QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
    plugIn();
    tick();
    QCOMPARE(window->windowTitle(), QStringLiteral("T5 Powerhold"));
    const QList<QMessageBox *> boxes = window->findChildren<QMessageBox *>();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.constFirst()->isVisible());
    QVERIFY2(boxes.constFirst()->text().contains(
                 QStringLiteral("The README's section \"A monitor on USB\"")),
        qPrintable(boxes.constFirst()->text()));
}

void TestAutoMonitor::lookPrefersUsbAndKeepsQuiet_data()
{
    QTest::addColumn<bool>("usb");
    QTest::addColumn<Radio>("heard");
    QTest::addColumn<QString>("found"); // the detail of the monitor found; empty for none

    QTest::newRow("a Bluetooth rower") << false << Radio::Rower << kRowerChoice;
    QTest::newRow("a Bluetooth rower and USB") << true << Radio::Rower << kLateDetail;
    QTest::newRow("no rower heard") << false << Radio::Silent << QString();
    QTest::newRow("no adapter") << false << Radio::NoAdapter << QString();
    QTest::newRow("adapter switched off") << false << Radio::AdapterOff << QString();
}

// One look after another, as the search makes them: the monitor on USB wins, a Bluetooth rower
// is found once connected, and a computer without Bluetooth leaves the rower nothing to read.
void TestAutoMonitor::lookPrefersUsbAndKeepsQuiet()
{
    QFETCH(bool, usb);
    QFETCH(Radio, heard);
    QFETCH(QString, found);
    pluggedIn->store(usb);
    radio->store(heard);
    const auto bluetooth = std::make_shared<std::atomic<MonitorBackend *>>(nullptr);
    AutoMonitorSwitch::Look look = lookOnUsbAndBluetooth(
        usbLook(), monitorOn(radio, rowerReadings, bluetooth), [] { return true; });

    StandardErrorCapture standardError;
    std::optional<LateMonitor> monitor;
    for (int i = 0; i < 3 && !monitor; ++i)
        monitor = look();
    const QByteArray said = standardError.text();
    QCOMPARE(monitor ? QString::fromStdString(monitor->detail) : QString(), found);
    if (monitor)
        QCOMPARE(monitor->backend.get(), usb ? late.get() : bluetooth->load());
    // The USB monitor is taken without asking the radio.
    QCOMPARE(rowerReadings->load() != nullptr, !usb);
    QVERIFY2(said.isEmpty(), said);
    QVERIFY(takeRowerNotices().empty());
}

void TestAutoMonitor::bluetoothRowerTakesOver_data()
{
    QTest::addColumn<bool>("heardAtStart");

    QTest::newRow("heard at start") << true;
    QTest::newRow("heard while the simulated rower is polled") << false;
}

// A Bluetooth rower in reach takes the simulated rower's place before the challenge begins, and
// the challenge plays on its readings.
void TestAutoMonitor::bluetoothRowerTakesOver()
{
    QFETCH(bool, heardAtStart);
    if (heardAtStart)
        radio->store(Radio::Rower);
    searchUsbAndBluetooth();
    start();
    standIn->setReadings(1000, 600, 70);
    tick(); // discovery
    if (!heardAtStart) {
        QVERIFY(tickUntilShown(QStringLiteral("70")));
        QVERIFY(window->windowTitle().endsWith(" (simulated rower)"));
        radio->store(Radio::Rower);
    }
    QTRY_VERIFY(lateMonitorFound());
    notify(160);
    tick();
    QCOMPARE(window->windowTitle(), QStringLiteral("T5 Powerhold"));
    QVERIFY(logRows().contains(
        QStringLiteral("Monitor | a monitor the program installed: %1").arg(kRowerChoice)));

    QVERIFY(tickUntilShown(QStringLiteral("160")));
    QVERIFY(QTest::qWaitFor(
        [this] {
            tick();
            return lastState() == QStringLiteral("APPSTATE_GAMEON");
        },
        kReplyTimeout));
    QVERIFY(!startPanelUp());
    notify(175);
    QVERIFY(tickUntilShown(QStringLiteral("175")));
    QCOMPARE(lastState(), QStringLiteral("APPSTATE_GAMEON"));
}

void TestAutoMonitor::withoutBluetoothTheSimulatedRowerStays_data()
{
    QTest::addColumn<Radio>("heard");

    QTest::newRow("no adapter") << Radio::NoAdapter;
    QTest::newRow("adapter switched off") << Radio::AdapterOff;
}

// No message box and nothing on standard error but the monitor's own line: the rower who has no
// Bluetooth rows against the simulated rower as before.
void TestAutoMonitor::withoutBluetoothTheSimulatedRowerStays()
{
    QFETCH(Radio, heard);
    radio->store(heard);
    searchUsbAndBluetooth();
    StandardErrorCapture standardError;
    start();
    standIn->setReadings(1000, 600, 160);
    tick(); // discovery
    QVERIFY(tickUntilShown(QStringLiteral("160")));
    QTRY_VERIFY(rowerReadings->load());
    QTest::qWait(50); // more looks
    QVERIFY(tickUntilShown(QStringLiteral("160")));
    const QByteArray said = standardError.text();
    QVERIFY(!lateMonitorFound());
    QVERIFY(window->windowTitle().endsWith(" (simulated rower)"));
    QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
    QVERIFY2(!said.contains("luetooth"), said);
}

// A Bluetooth monitor that cannot be made (its plugin is missing) is said once, at the first
// look that may scan, and the looks go on on USB, where a monitor plugged in later is found.
void TestAutoMonitor::bluetoothThatCannotBeMadeLeavesUsb()
{
    const std::string refusal
        = "auto looks for no Bluetooth rower: the plugin /nowhere/ble.so cannot be loaded: "
          "The shared library was not found.";
    auto asked = std::make_shared<std::atomic<int>>(0);
    AutoMonitorSwitch::Look look = lookOnUsbAndBluetooth(
        usbLook(),
        [asked, refusal] {
            ++*asked;
            return refusedBackend(kMonitorPluginMissing, refusal);
        },
        [] { return true; });

    StandardErrorCapture standardError;
    for (int i = 0; i < 3; ++i)
        QVERIFY(!look());
    pluggedIn->store(true);
    const std::optional<LateMonitor> monitor = look();
    const QByteArray said = standardError.text();
    QVERIFY(monitor);
    QCOMPARE(monitor->backend.get(), late.get());
    QCOMPARE(asked->load(), 1);
    QCOMPARE(said, QByteArray("Powerhold: " + QByteArray::fromStdString(refusal) + "\n"));
    QVERIFY(takeRowerNotices().empty());
}

QTEST_MAIN(TestAutoMonitor)
#include "tst_automonitor.moc"
