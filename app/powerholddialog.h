// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef POWERHOLDDIALOG_H
#define POWERHOLDDIALOG_H

#include "ui_powerholddialog.h"

#include "app/challenge.h"
#include "app/polledmonitor.h"
#include "app/screenawake.h"
#include "erg/t5erg.h"
#include "log/t5logger.h"

#include <QDialog>

#include <functional>

struct RowerText;
class ConfigChallengeDialog;
class StartChallengeDialog;
class SummaryDialog;
class VirtualErgDialog;

// The main window: the rower's statistics, the gauge and the current watts. Its constructor
// sets up the whole system and asks for the configuration; from then on a 500 ms timer steps
// the challenge, one step per tick, over and over until the rower closes the program. The
// window looks for the monitor, shows what each step of the challenge asks for, and runs the
// summary.
class PowerholdDialog : public QDialog, public Ui_PowerholdDialog
{
    Q_OBJECT

public:
    // Milliseconds on a clock that never goes back; the challenge's time is measured on it.
    using MonotonicClock = Challenge::Clock;

    PowerholdDialog(QWidget *parent, bool debugMode, MonotonicClock clock = {});
    ~PowerholdDialog() override;

    // Stops every thread of the monitor link and the monitor library; the program's last step
    // before it ends, whichever way it ends.
    void endMonitorLink();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private slots:
    void updateCurrentWatts();

private:
    void openDebugLog();
    // Says it on standard error, in English, and in a message box over the window.
    void tellRower(const RowerText &text);
    void keepAbove(QWidget *panel);
    void dock(QWidget *panel);
    void dockVirtualErg();
    void placeStartPanel();
    void showStartPanel();
    void placeDockedVirtualErg();
    qint32 configuredWeight() const;
    quint32 configuredTarget() const;
    void steerVirtualErg(const std::function<void(int)> &setPower);
    void searchForMonitor();
    // Shows, beside the game, each reason the monitor library gives why the monitor cannot be
    // used as asked; each in a message of its own that the rower closes when read.
    void showMonitorNotices();
    void takeLateMonitor();
    bool retryIsDue();
    void restartPolling();
    void showFigures();
    void finishChallenge();
    void centreOverWindow(QWidget *dialog) const;
    // Stops the poll thread, writes the exit row and ends the process with status 0.
    [[noreturn]] void exitProgram();
    void endOnSignal(int signalNumber);
    void showWatts(quint32 watts);

    ConfigChallengeDialog *configDialog = nullptr;
    StartChallengeDialog *startDialog = nullptr;
    VirtualErgDialog *virtualErgDialog = nullptr;
    QSize dockedVirtualErgSize; // its own size, inside the main window on Wayland
    SummaryDialog *summaryDialog = nullptr;
    T5Logger logger;
    T5Erg erg;
    PolledMonitor polledMonitor { erg };
    bool debugMode = false;
    Challenge challenge;
    qint32 discoveryCountdown = 0;
    // Held from the start panel until the summary: the rower touches nothing while rowing.
    ScreenAwake screenAwake;
};

#endif // POWERHOLDDIALOG_H
