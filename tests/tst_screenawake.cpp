// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the screen awake, against a desktop portal and a ScreenSaver service played by
// python3-dbusmock (tests/desktop/) on a private session bus: the hold itself, through whichever
// service the desktop offers, and the main window holding it only while a challenge may run.
#include "app/powerholddialog.h"
#include "app/screenawake.h"
#include "dialogs/configchallengedialog.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/summarydialog.h"
#include "mockcalls.h"
#include "scriptedmonitor.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/prctl.h>
#include <vector>

namespace {

const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// A service that the mock plays: its template and parameters, and where its calls are logged.
struct MockService
{
    QString templateFile;
    QJsonObject parameters;
    QString service;
    QString callsPath;
};

// The desktops' services by the names that the tables use.
MockService mockService(const QString &name)
{
    const QString folder = QStringLiteral(POWERHOLD_DESKTOP_MOCKS);
    if (name == QLatin1String("portal"))
        return { folder + "/inhibitportal.py", {}, kPortalService, kPortalPath };
    if (name == QLatin1String("refusing portal"))
        return { folder + "/inhibitportal.py", { { "refuse", true } }, kPortalService,
            kPortalPath };
    if (name == QLatin1String("screensaver"))
        return { folder + "/screensaver.py", {}, kScreenSaverService, kScreenSaverPath };
    // Only at the older path.
    return { folder + "/screensaver.py", { { "path", "/ScreenSaver" } }, kScreenSaverService,
        QStringLiteral("/ScreenSaver") };
}

// The bus and the mocks end with the test, even when it crashes.
void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

QDBusMessage callMock(const QString &service, const QString &path, const QString &method,
    const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kMockInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The holds that a service has given and not been given back, as its mock lists them.
QStringList holds(const QString &service)
{
    const QString path = service == kPortalService ? kPortalPath : kScreenSaverPath;
    const QDBusMessage reply = callMock(service, path, QStringLiteral("Holds"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return { QStringLiteral("(no answer: %1)").arg(reply.errorMessage()) };
    return reply.arguments().constFirst().toStringList();
}

// How often a service was asked for a hold.
int inhibitCalls(const MockService &mock)
{
    return mockCallCount(callMock(mock.service, mock.callsPath, QStringLiteral("GetMethodCalls"),
        { QStringLiteral("Inhibit") }));
}

bool askingUnderWay(const ScreenAwake &awake)
{
    return awake.findChild<QDBusPendingCallWatcher *>() != nullptr;
}

// Runs the action once a dialog of type T runs modally, from inside its event loop.
template <typename T> void whenModal(std::function<void(T *)> action)
{
    auto *watcher = new QTimer(qApp);
    watcher->setInterval(5);
    QObject::connect(watcher, &QTimer::timeout, watcher, [watcher, action] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            watcher->deleteLater();
            action(dialog);
        }
    });
    watcher->start();
}

// Lets the window's timer tick a few times; false if it does not.
bool letTicksPass(QWidget *window)
{
    QSignalSpy ticks(
        window->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly), &QTimer::timeout);
    return QTest::qWaitFor([&ticks] { return ticks.count() >= 3; }, 5000);
}

} // namespace

class TestScreenAwake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void heldThroughWhatTheDesktopOffers_data();
    void heldThroughWhatTheDesktopOffers();
    void answerAfterReleaseIsGivenBack_data();
    void answerAfterReleaseIsGivenBack();
    void heldOnlyWhileAChallengeMayRun();

private:
    void startMock(const MockService &mock);

    QProcess bus;
    std::vector<std::unique_ptr<QProcess>> mocks;
};

void TestScreenAwake::initTestCase()
{
    endWithParent(bus);
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    QVERIFY2(bus.waitForStarted(), "dbus-daemon did not start");
    QTRY_VERIFY(bus.canReadLine());
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // As the program names itself.
    QCoreApplication::setApplicationName(QStringLiteral("Powerhold"));
}

void TestScreenAwake::cleanupTestCase()
{
    bus.terminate();
    bus.waitForFinished();
}

void TestScreenAwake::startMock(const MockService &mock)
{
    QStringList arguments { QStringLiteral("-m"), QStringLiteral("dbusmock"),
        QStringLiteral("--session"), QStringLiteral("--template"), mock.templateFile };
    if (!mock.parameters.isEmpty())
        arguments << QStringLiteral("--parameters")
                  << QString::fromUtf8(
                         QJsonDocument(mock.parameters).toJson(QJsonDocument::Compact));
    auto process = std::make_unique<QProcess>();
    endWithParent(*process);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(QStringLiteral(POWERHOLD_SYSTEM_PYTHON), arguments);
    QVERIFY2(process->waitForStarted(), "the mock did not start");
    mocks.push_back(std::move(process));
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(mock.service), 10000);
}

void TestScreenAwake::cleanup()
{
    for (const auto &process : mocks) {
        process->terminate();
        process->waitForFinished();
    }
    mocks.clear();
    const QDBusConnectionInterface *names = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY(!names->isServiceRegistered(kPortalService)
        && !names->isServiceRegistered(kScreenSaverService));
}

void TestScreenAwake::heldThroughWhatTheDesktopOffers_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("heldBy"); // empty: nothing takes the hold

    QTest::newRow("portal") << QStringList { "portal" } << "portal";
    QTest::newRow("portal and screensaver") << QStringList { "portal", "screensaver" } << "portal";
    QTest::newRow("screensaver") << QStringList { "screensaver" } << "screensaver";
    QTest::newRow("screensaver at the older path")
        << QStringList { "screensaver at /ScreenSaver" } << "screensaver at /ScreenSaver";
    QTest::newRow("portal refuses, screensaver")
        << QStringList { "refusing portal", "screensaver" } << "screensaver";
    QTest::newRow("neither") << QStringList {} << QString();
    QTest::newRow("refusing portal alone") << QStringList { "refusing portal" } << QString();
}

// Held through the first service that gives a hold, and given back there: once released, and
// again when it is destroyed. Without any, it carries on without a word.
void TestScreenAwake::heldThroughWhatTheDesktopOffers()
{
    QFETCH(QStringList, offered);
    QFETCH(QString, heldBy);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    for (const QString &name : offered)
        startMock(mockService(name));

    auto awake = std::make_unique<ScreenAwake>();
    const auto takeHold = [&awake] {
        awake->hold();
        QTRY_VERIFY(!askingUnderWay(*awake));
    };
    takeHold();
    for (const QString &name : offered) {
        const MockService mock = mockService(name);
        const QStringList held = holds(mock.service);
        if (name != heldBy) {
            QVERIFY2(held.isEmpty(), qPrintable(held.join('|')));
            continue;
        }
        QCOMPARE(inhibitCalls(mock), 1);
        QCOMPARE(held.size(), 1);
        const QString reason = QStringLiteral("A rowing challenge is running");
        // The portal's flag 8 asks that the session not go idle; the ScreenSaver names the
        // program.
        QCOMPARE(held.constFirst().section(' ', 1),
            mock.service == kPortalService ? "8 " + reason : "Powerhold " + reason);
    }
    if (offered.contains(QStringLiteral("screensaver")) && heldBy != "screensaver")
        QCOMPARE(inhibitCalls(mockService(QStringLiteral("screensaver"))), 0);

    if (heldBy.isEmpty())
        return;
    const QString service = mockService(heldBy).service;
    awake->release();
    QCOMPARE(holds(service), QStringList());
    awake->release();
    QCOMPARE(holds(service), QStringList());

    takeHold();
    QCOMPARE(holds(service).size(), 1);
    awake.reset();
    QCOMPARE(holds(service), QStringList());
}

void TestScreenAwake::answerAfterReleaseIsGivenBack_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("steps"); // "wait": releaseAndWait
    QTest::addColumn<bool>("answerAwaited"); // the answer comes after the last step
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("heldAfter");

    QTest::newRow("portal: hold, release") << "portal"
                                           << "hold release" << true << 1 << false;
    QTest::newRow("portal: hold, release, hold") << "portal"
                                                 << "hold release hold" << true << 1 << true;
    QTest::newRow("portal: hold twice") << "portal"
                                        << "hold hold" << true << 1 << true;
    QTest::newRow("portal: hold, release and wait") << "portal"
                                                    << "hold wait" << false << 1 << false;
    // The portal's refusal comes after the release: the ScreenSaver is not asked at all.
    QTest::newRow("screensaver: hold, release") << "screensaver"
                                                << "hold release" << true << 0 << false;
    QTest::newRow("screensaver: hold, release, hold") << "screensaver"
                                                      << "hold release hold" << true << 1 << true;
    QTest::newRow("screensaver: hold twice") << "screensaver"
                                             << "hold hold" << true << 1 << true;
}

// Steps taken before the desktop has answered: one request at a time, and what its answer brings
// is kept or given back as the last step wants, at once when that step waits for it.
void TestScreenAwake::answerAfterReleaseIsGivenBack()
{
    QFETCH(QString, offered);
    QFETCH(QString, steps);
    QFETCH(bool, answerAwaited);
    QFETCH(int, asked);
    QFETCH(bool, heldAfter);
    const MockService mock = mockService(offered);
    startMock(mock);

    ScreenAwake awake;
    for (const QString &step : steps.split(' ')) {
        if (step == QLatin1String("hold"))
            awake.hold();
        else if (step == QLatin1String("release"))
            awake.release();
        else
            awake.releaseAndWait();
    }
    if (answerAwaited) {
        QVERIFY(askingUnderWay(awake));
    } else {
        // Settled before the event loop has run again.
        QCOMPARE(inhibitCalls(mock), asked);
        QCOMPARE(holds(mock.service).size(), heldAfter ? 1 : 0);
    }
    QTRY_VERIFY(!askingUnderWay(awake));
    QCOMPARE(inhibitCalls(mock), asked);
    QCOMPARE(holds(mock.service).size(), heldAfter ? 1 : 0);
}

// The real window against a scripted monitor: nothing held while the configuration waits, held
// from "Start!" through the challenge, given back while the summary waits, held again after "Try
// Again", and given back when the window goes.
void TestScreenAwake::heldOnlyWhileAChallengeMayRun()
{
    const MockService portal = mockService(QStringLiteral("portal"));
    startMock(portal);
    std::shared_ptr<ScriptedMonitor> monitor = installScriptedMonitor();
    monitor->setReadings(1000, 500, 120);

    int callsWhileConfiguring = -1;
    bool tickedWhileConfiguring = false;
    whenModal<ConfigChallengeDialog>([&](ConfigChallengeDialog *config) {
        tickedWhileConfiguring = letTicksPass(config->parentWidget());
        callsWhileConfiguring = inhibitCalls(portal);
        QTest::keyClicks(config->weightEdit, QStringLiteral("150"));
        QTest::mouseClick(config->startButton, Qt::LeftButton);
    });
    auto window = std::make_unique<PowerholdDialog>(nullptr, false);
    QVERIFY(tickedWhileConfiguring);
    QCOMPARE(callsWhileConfiguring, 0);
    QTRY_COMPARE(holds(kPortalService).size(), 1);

    auto *start = window->findChild<StartChallengeDialog *>();
    QTRY_VERIFY_WITH_TIMEOUT(start->isHidden(), 10000);
    QCOMPARE(holds(kPortalService).size(), 1);

    QStringList heldWhileSummary { QStringLiteral("(not shown)") };
    int callsWhileSummary = -1;
    bool tickedWhileSummary = false;
    whenModal<SummaryDialog>([&](SummaryDialog *summary) {
        // The timer that runs the summary does not fire again inside it: a few ticks by hand.
        tickedWhileSummary = true;
        for (int i = 0; i < 3; ++i)
            tickedWhileSummary &= QMetaObject::invokeMethod(window.get(), "updateCurrentWatts");
        heldWhileSummary = holds(kPortalService);
        callsWhileSummary = inhibitCalls(portal);
        QTest::mouseClick(summary->resetButton, Qt::LeftButton);
    });
    monitor->setReadings(1100, 500, 40);
    QTRY_VERIFY_WITH_TIMEOUT(callsWhileSummary != -1, 10000);
    QVERIFY(tickedWhileSummary);
    QCOMPARE(heldWhileSummary, QStringList());
    QCOMPARE(callsWhileSummary, 1);

    QTRY_COMPARE(holds(kPortalService).size(), 1);
    QCOMPARE(inhibitCalls(portal), 2);
    QVERIFY(start->isVisible());
    window.reset();
    QCOMPARE(holds(kPortalService), QStringList());
}

QTEST_MAIN(TestScreenAwake)
#include "tst_screenawake.moc"
