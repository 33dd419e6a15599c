// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef POWERHOLDDIALOG_H
#define POWERHOLDDIALOG_H

#include "ui_powerholddialog.h"

#include "app/screenawake.h"
#include "erg/t5erg.h"
#include "log/t5logger.h"

#include <QDialog>

#include <functional>

class ConfigChallengeDialog;
class StartChallengeDialog;
class SummaryDialog;
class VirtualErgDialog;

// States of the challenge; the last two name rows of the debug log and are never stored.
enum AppState {
    APPSTATE_UNCONFIGURED = 0,
    APPSTATE_CONFIGURED = 1,
    APPSTATE_CAPTUREBOGUSWATTS = 2,
    APPSTATE_WAITFORVALIDWATTS = 3,
    APPSTATE_WAITFORTARGETWATTS = 4,
    APPSTATE_GAMEON = 5,
    APPSTATE_GAMEOVER = 6,
    APPSTATE_EXIT = 7,
};

// The main window: the rower's statistics, the gauge and the current watts. Its constructor
// sets up the whole system and asks for the configuration; from then on a 500 ms timer runs
// the challenge, one step per tick, over and over until the rower closes the program.
class PowerholdDialog : public QDialog, public Ui_PowerholdDialog
{
    Q_OBJECT

public:
    // Milliseconds on a clock that never goes back; the challenge's time is measured on it.
    using MonotonicClock = std::function<qint64()>;

    PowerholdDialog(QWidget *parent, bool debugMode, MonotonicClock clock = {});
    ~PowerholdDialog() override;

    // Stops every thread of the monitor link and the monitor library; the program's last step
    // before it ends, whichever way it ends.
    void endMonitorLink();

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateCurrentWatts();

private:
    friend class TestChallenge;
    friend class TestAutoMonitor;
    friend class TickBenchmark;

    void openDebugLog();
    // Says it on standard error and in a message box over the window.
    void tellRower(const QString &text);
    void keepAbove(QWidget *panel);
    void dockVirtualErg();
    void placeDockedVirtualErg();
    void readConfiguration();
    void steerVirtualErg(const std::function<void(int)> &setPower);
    void searchForMonitor();
    // Shows, beside the game, each reason the monitor library gives why the monitor cannot be
    // used as asked; each in a message of its own that the rower closes when read.
    void showMonitorNotices();
    void takeLateMonitor();
    bool retryIsDue();
    bool waitingForChallenge() const;
    void restartPolling();
    quint32 stepChallenge();
    quint32 beginChallengeWhenOnTarget();
    quint32 stepRunningChallenge();
    void finishChallenge();
    void centreOverWindow(QWidget *dialog) const;
    // Stops the poll thread, writes the exit row and ends the process with status 0.
    [[noreturn]] void exitProgram();
    void endOnSignal(int signalNumber);
    void showWatts(quint32 watts);

    quint32 targetWatts = 0;
    qint32 userWeight = 0;
    ConfigChallengeDialog *configDialog = nullptr;
    StartChallengeDialog *startDialog = nullptr;
    VirtualErgDialog *virtualErgDialog = nullptr;
    QSize dockedVirtualErgSize; // its own size, inside the main window on Wayland
    SummaryDialog *summaryDialog = nullptr;
    T5Logger logger;
    T5Erg erg;
    int appState = APPSTATE_UNCONFIGURED;
    MonotonicClock clock;
    qint64 startTime = 0; // on `clock`, when the running challenge began
    quint32 secondsRowed = 0;
    quint32 distanceRowed = 0;
    quint32 lastPace = 0;
    quint32 startDistance = 0;
    quint32 lastDistance = 0;
    quint32 staleReplyCount = 0; // the poll thread's reply count when the challenge was set up
    quint32 stalledTicks = 0;
    qint32 discoveryCountdown = 0;
    int caloriesShown = 0; // kept when the pace gives no finite estimate
    bool debugMode = false;
    // Held from the start panel until the summary: the rower touches nothing while rowing.
    ScreenAwake screenAwake;
};

#endif // POWERHOLDDIALOG_H
