// SPDX-License-Identifier: GPL-3.0-or-later
#include "powerholddialog.h"

#include "app/challengefigures.h"
#include "app/debuglogchoice.h"
#include "app/imagefiles.h"
#include "app/terminationsignals.h"
#include "app/version.h"
#include "dialogs/configchallengedialog.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/summarydialog.h"
#include "dialogs/virtualergdialog.h"
#include "monitorlib/monitorlibrary.h"
#include "widgets/fontsubstitutions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kTickMilliseconds = 500;
constexpr quint32 kDefaultTargetWatts = 80;
constexpr int kTicksBetweenDiscoveries = 6;

PowerholdDialog::MonotonicClock steadyClock()
{
    return [timer = std::make_shared<QElapsedTimer>()]() {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
}

} // namespace

PowerholdDialog::PowerholdDialog(QWidget *parent, bool debugMode, MonotonicClock clock)
    : QDialog(parent)
    , debugMode(debugMode)
    , challenge(
          polledMonitor, clock ? std::move(clock) : steadyClock(), debugMode ? &logger : nullptr)
{
    setupUi(this);
    useInstalledFamilies(this);
    setWindowFlags(
        Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QIcon(imageFile(QStringLiteral("phicon.gif"))));
    label_2->setPixmap(QPixmap(imageFile(QStringLiteral("T5LogoPowerhold.PNG"))));
    // A logout, kill or Ctrl+C ends the program as "Close" does, at any point from here on.
    connect(new TerminationSignals(this), &TerminationSignals::received, this,
        &PowerholdDialog::endOnSignal);
    if (debugMode)
        openDebugLog();

    configDialog = new ConfigChallengeDialog(this);
    startDialog = new StartChallengeDialog(this);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        dock(startDialog);
    else
        keepAbove(startDialog);
    virtualErgDialog = new VirtualErgDialog(this);
    summaryDialog = new SummaryDialog(this);
    discoveryCountdown = 0;

    if (debugMode)
        logger.logEvent("Initializing KV API");
    erg.init(debugMode, &logger);
    const MonitorInUse monitor = monitorInUse();
    if (debugMode)
        logger.logEvent("Monitor", QString::fromLocal8Bit(monitor.description.c_str()));
    // The rower must see at a glance that no rowing machine gives these readings.
    if (monitor.setVirtualErgPower)
        setWindowTitle(windowTitle() + tr(" (virtual erg)"));
    else if (monitor.simulated)
        setWindowTitle(windowTitle() + tr(" (simulated rower)"));

    auto *timer = new QTimer(this);
    // The poll thread aims its replies just before each tick: a coarse timer's jitter (up to
    // 5 %) would make some of them late.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, SIGNAL(timeout()), this, SLOT(updateCurrentWatts()));
    if (debugMode)
        logger.logEvent("Starting erg query & update loop timer");
    timer->start(kTickMilliseconds);

    if (debugMode)
        logger.logEvent("User configuration dialog launching");
    // Whatever ends the dialog, the program goes on with what its fields hold.
    configDialog->exec();
    const quint32 targetWatts = configuredTarget();
    const qint32 userWeight = configuredWeight();
    if (debugMode)
        logger.logEvent("User configuration dialog closed",
            QString::asprintf("Target Watts: %d, User Weight: %d", int(targetWatts), userWeight));
    wattmeter->setTarget(int(targetWatts));

    constexpr char instructions[]
        = QT_TR_NOOP("Row as long as you can without dropping below %d Watts.  Once the watt meter "
                     "drops into the red, the challenge is over. Good Luck!");
    challenge.configure(targetWatts, userWeight);
    startDialog->instructionsLabel->setText(
        QString::asprintf(qUtf8Printable(tr(instructions)), int(targetWatts)));
    // The log is read by the maintainer: in English, whatever the rower's language.
    if (debugMode)
        logger.logEvent(
            "Launching User Information Dialog", QString::asprintf(instructions, int(targetWatts)));
    showStartPanel();
    screenAwake.hold();
    if (monitor.setVirtualErgPower)
        steerVirtualErg(monitor.setVirtualErgPower);
}

PowerholdDialog::~PowerholdDialog() = default;

// The virtual erg has no rower: its dialog's slider sets the power, and stays up beside the
// window for the whole run. Like the start panel it stays on top, or a window manager would
// bury it under the maximised window; it has no close button, and Escape, which would hide
// the only way to steer, brings it straight back.
void PowerholdDialog::steerVirtualErg(const std::function<void(int)> &setPower)
{
    setPower(virtualErgDialog->verticalSlider->value());
    connect(virtualErgDialog->verticalSlider, &QSlider::valueChanged, this, setPower);
    connect(virtualErgDialog, &QDialog::rejected, virtualErgDialog, &QWidget::show);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        dockVirtualErg();
    } else {
        virtualErgDialog->setWindowFlags(
            Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
        keepAbove(virtualErgDialog);
        virtualErgDialog->placeBeside(screen()->availableGeometry());
    }
    virtualErgDialog->show();
    virtualErgDialog->verticalSlider->setFocus();
}

void PowerholdDialog::openDebugLog()
{
    // Opening the log empties its file: never the recording that the monitor plays back.
    const QString recording = replayedRecording(QString::fromStdString(selectedMonitorSetting()));
    QString fileName;
    for (;;) {
        fileName = QFileDialog::getSaveFileName(this, tr("Log File"),
            proposedDebugLogFile(QDir::currentPath(), QDir::homePath()), tr("HTML Files (*.html)"));
        if (!isSameFile(fileName, recording))
            break;
        tellRower(recordingChosenText(recording));
    }

    // A cancelled dialog is the rower's own choice: a line on standard error is enough.
    if (fileName.isEmpty()) {
        std::fprintf(stderr, "Powerhold: %s\n", qPrintable(noLogChosenText()));
        return;
    }
    if (!logger.open(fileName)) {
        tellRower(logNotOpenedText(fileName, logger.errorString()));
        return;
    }
    // Which build wrote the log, so that a log sent in with a question can be placed.
    logger.logEvent("Powerhold version", QStringLiteral(POWERHOLD_VERSION));
}

// A Wayland client cannot place its own windows: a panel stays above the main window only as
// its transient child, which the compositor then places. Its parent's native window does not
// exist yet when the panel is made, so Qt would leave the panel without one. Under X11 the
// panels keep the place that they are given, as before.
void PowerholdDialog::keepAbove(QWidget *panel)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return;
    if (!windowHandle())
        create();
    panel->winId();
    panel->windowHandle()->setTransientParent(windowHandle());
}

// On Wayland the compositor places every window itself, and a desktop shell may put a window
// of its own anywhere, the gauge included (weston picks a spot at random). A panel inside the
// main window, in the corner where it stands on X11, is always clear of what the rower watches.
void PowerholdDialog::dock(QWidget *panel)
{
    // Drawn in the main window's own surface: a native child (a subsurface of its own) would
    // not show the panel's changes until the main window's next frame.
    panel->setAttribute(Qt::WA_NativeWindow, false);
    panel->setParent(this, Qt::Widget);
    panel->setAutoFillBackground(true);
    panel->raise();
}

void PowerholdDialog::dockVirtualErg()
{
    dockedVirtualErgSize = virtualErgDialog->size();
    dock(virtualErgDialog);
    placeDockedVirtualErg();
}

// In the logo's corner, where it hides neither the statistics nor the gauge nor the number. A
// window of its own is placed in global coordinates, again whenever the main window moves or
// changes size (a window manager maximises it after the panel is first shown), and the gauge
// moves with the layout.
void PowerholdDialog::placeStartPanel()
{
    const QRect besideGauge(0, 0, wattmeter->mapTo(this, QPoint(0, 0)).x(), height());
    const QPoint position = startPanelPosition(besideGauge, startDialog->size());
    startDialog->move(startDialog->isWindow() ? mapToGlobal(position) : position);
}

void PowerholdDialog::showStartPanel()
{
    placeStartPanel();
    startDialog->show();
}

// In the bottom right corner, below the number; its slider gives up height where the window
// is short.
void PowerholdDialog::placeDockedVirtualErg()
{
    constexpr int kMargin = 8;
    const int top
        = currentWattsLabel->mapTo(this, QPoint(0, currentWattsLabel->height())).y() + kMargin;
    constexpr int kLeastHeight = 200;
    QSize size = dockedVirtualErgSize;
    size.setHeight(std::max(std::min(size.height(), height() - kMargin - top), kLeastHeight));
    virtualErgDialog->setGeometry(
        QRect(QPoint(width() - kMargin - size.width(), height() - kMargin - size.height()), size));
}

void PowerholdDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (virtualErgDialog && !virtualErgDialog->isWindow())
        placeDockedVirtualErg();
    if (startDialog)
        placeStartPanel();
}

void PowerholdDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (startDialog && startDialog->isWindow())
        placeStartPanel();
}

void PowerholdDialog::tellRower(const RowerText &text)
{
    std::fprintf(stderr, "Powerhold: %s\n", qPrintable(text.english));
    QMessageBox::warning(this, tr("Log File"), text.translated);
}

qint32 PowerholdDialog::configuredWeight() const
{
    // toInt gives 0 for an empty or non-numeric text, and so does the target.
    return configDialog->weightEdit->text().toInt(nullptr, 10);
}

quint32 PowerholdDialog::configuredTarget() const
{
    return configDialog->WattsCustomButton->isChecked()
        ? quint32(configDialog->wattCustomEdit->text().toInt(nullptr, 10))
        : kDefaultTargetWatts;
}

void PowerholdDialog::updateCurrentWatts()
{
    erg.pollThread.noteTick();
    // While the rower reads the summary, the challenge stands still: the answer alone decides
    // what follows.
    if (summaryDialog->isVisible())
        return;
    if (!erg.monitorFound()) {
        searchForMonitor();
        return;
    }
    if (challenge.waitingToBegin() && erg.pollThread.hasFailed()) {
        restartPolling();
        return;
    }
    if (challenge.state() != APPSTATE_GAMEON && lateMonitorFound())
        takeLateMonitor();

    const Challenge::Step step = challenge.tick();
    if (step.began)
        startDialog->hide();
    if (step.running)
        showFigures();
    if (step.over)
        finishChallenge();
    showWatts(step.watts);
}

// The simulated rower stood in for a monitor that has now been plugged in, or a Bluetooth rower
// that has now connected, and no challenge is running. Polling stops before the monitor takes over,
// so that no reading of the simulated rower comes after; the challenge then starts over, so that it
// begins on the monitor's own.
void PowerholdDialog::takeLateMonitor()
{
    erg.killPollThread();
    erg.pollThread.stop();
    const std::optional<MonitorInUse> monitor = switchToLateMonitor();
    if (!monitor)
        return;
    if (debugMode)
        logger.logEvent("Monitor", QString::fromLocal8Bit(monitor->description.c_str()));
    const QString standInNote = tr(" (simulated rower)");
    if (!monitor->simulated && windowTitle().endsWith(standInNote))
        setWindowTitle(windowTitle().chopped(standInNote.size()));
    // A monitor this user may not open says so, as one found at start does.
    showMonitorNotices();
    challenge.startOver();
}

// Polling ended on an error before the challenge began: nothing would ever move the state on,
// so the number says that no monitor is heard and polling starts again at the pace of
// discovery, until the monitor answers again. The state waits where it is.
void PowerholdDialog::restartPolling()
{
    currentWattsLabel->setText(QStringLiteral("---"));
    if (!retryIsDue())
        return;
    if (debugMode)
        logger.logEvent("Launching Erg Communications Thread");
    erg.launchPollThread();
}

void PowerholdDialog::searchForMonitor()
{
    currentWattsLabel->setText(QStringLiteral("---"));
    showMonitorNotices();
    erg.killPollThread();
    if (!retryIsDue())
        return;
    if (debugMode)
        logger.logEvent("No KV Detected, retrying");
    erg.discoverMonitors();
}

void PowerholdDialog::showMonitorNotices()
{
    for (const std::string &notice : takeRowerNotices()) {
        // Not modal: the ticks, the dialogs and the game go on while it is up. It stands at the
        // top of the window, to cover as little as it can of the dialogs centred over it.
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Rowing monitor"),
            QString::fromLocal8Bit(notice.c_str()), QMessageBox::Ok, this);
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->adjustSize();
        QRect placed(QPoint(), box->size());
        placed.moveCenter(geometry().center());
        placed.moveTop(geometry().top());
        box->setGeometry(placed);
        box->show();
    }
}

// True on every seventh call, the first included: the pace at which a missing monitor is
// looked for again.
bool PowerholdDialog::retryIsDue()
{
    if (discoveryCountdown != 0) {
        --discoveryCountdown;
        return false;
    }
    discoveryCountdown = kTicksBetweenDiscoveries;
    return true;
}

void PowerholdDialog::showFigures()
{
    timeRowedLabel->setText(timeRowedText(challenge.secondsRowed()));
    metersRowedLabel->setText(metersRowedText(challenge.distanceRowed()));
    caloriesBurnedLabel->setText(caloriesBurnedText(challenge.caloriesBurned()));
}

// The summary runs inside the tick that ended the challenge. Its answer decides what follows:
// "Try Again" (or -1, a run refused because the summary is already up) starts the next challenge,
// anything else ends the program.
void PowerholdDialog::finishChallenge()
{
    timeRowedLabel->setText(tr("Time Rowed:"));
    metersRowedLabel->setText(tr("Meters Rowed:"));
    caloriesBurnedLabel->setText(tr("Calories Burned:"));
    currentWattsLabel->setText(QString());
    wattmeter->setWatts(0);

    summaryDialog->labelTime->setText(timeRowedText(challenge.secondsRowed()));
    summaryDialog->labelMeters->setText(metersRowedText(challenge.distanceRowed()));
    summaryDialog->labelCalories->setText(caloriesBurnedText(challenge.caloriesBurned()));
    centreOverWindow(summaryDialog);
    screenAwake.release();
    if (summaryDialog->exec() != 0) {
        challenge.tryAgain();
        showStartPanel();
        screenAwake.hold();
        return;
    }

    exitProgram();
}

void PowerholdDialog::centreOverWindow(QWidget *dialog) const
{
    // Qt centres a dialog over its parent only until it has been moved, and a window manager
    // moves it when it is first shown: from the second challenge on it would open wherever the
    // window manager put it last, at (0, 0) under some. The contents are centred over the
    // window's contents, so that frames, if any, play no part.
    QRect placed(QPoint(), dialog->size());
    placed.moveCenter(geometry().center());
    dialog->setGeometry(placed);
}

void PowerholdDialog::endMonitorLink()
{
    erg.shutDown();
}

void PowerholdDialog::exitProgram()
{
    // Every thread of the monitor, and the search for one, is stopped first, so that nothing runs
    // while the process exits (its statics and Qt's go) and the exit row is the log's last.
    erg.killPollThread();
    endMonitorLink();
    screenAwake.releaseAndWait();
    if (debugMode)
        logger.logState("APPSTATE_EXIT");
    std::exit(0);
}

void PowerholdDialog::endOnSignal(int signalNumber)
{
    if (debugMode)
        logger.logEvent("Ending on a termination signal", TerminationSignals::name(signalNumber));
    exitProgram();
}

void PowerholdDialog::showWatts(quint32 watts)
{
    wattmeter->setWatts(int(watts));
    // Setting a style sheet polishes the label anew, and lays out the window, even when the
    // sheet is the one it has: only a change of colour is worth that.
    const QString styleSheet = wattsStyleSheet(watts, challenge.target());
    if (currentWattsLabel->styleSheet() != styleSheet)
        currentWattsLabel->setStyleSheet(styleSheet);
    currentWattsLabel->setText(QString::asprintf("%d", int(watts)));
}
