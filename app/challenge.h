// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CHALLENGE_H
#define CHALLENGE_H

#include <QtGlobal>

#include <functional>

class T5Logger;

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

// One challenge after another, one step per tick: it waits for a fresh reading that reaches the
// target, times the challenge, keeps its figures and decides when it is over and why. It reads
// the monitor and a clock, writes its rows to the debug log, and tells its view what to show;
// the view runs the dialogs and brings the rower's answer back.
class Challenge
{
public:
    // The monitor as a challenge reads it. Each call reads afresh: the poll thread may store a
    // new reading between two calls of the same tick.
    class Monitor
    {
    public:
        virtual ~Monitor() = default;
        virtual quint32 power() const = 0; // watts
        virtual quint32 pace() const = 0; // milliseconds per metre
        virtual quint32 meters() const = 0; // tenths of a metre
        // Good replies so far: a reading is new once this has moved, even if its value is not.
        virtual quint32 replyCount() const = 0;
        // Not polling: never started, asked to stop, or ended by a failed command.
        virtual bool pollingStopped() const = 0;
        virtual void launchPolling() = 0;
    };

    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    // What the view does after a tick.
    struct Step
    {
        quint32 watts = 0; // for the gauge and the number
        bool began = false; // the challenge began: the start panel goes
        bool running = false; // the challenge goes on: the figures are shown
        bool over = false; // the challenge is over: the summary shows the figures
    };

    // log is null while the debug log is off; monitor and log must outlive the challenge.
    Challenge(Monitor &monitor, Clock clock, T5Logger *log);

    // The rower's configuration; the first challenge may begin from the next tick on.
    void configure(quint32 targetWatts, qint32 weightPounds);
    // One step of the current state, while a monitor is known.
    Step tick();
    // The rower answered the summary with "Try Again": the next challenge, with the same target.
    void tryAgain();
    // Another monitor took over before the challenge began: it starts over on that one.
    void startOver();

    int state() const { return appState; }
    // Set up, but the challenge has not begun.
    bool waitingToBegin() const;
    quint32 target() const { return targetWatts; }
    qint32 weight() const { return userWeight; }

    // The figures of the running (or the last) challenge.
    quint32 secondsRowed() const { return seconds; }
    quint32 distanceRowed() const { return distance; } // tenths of a metre
    int caloriesBurned() const { return caloriesShown; }

private:
    Step beginWhenOnTarget();
    Step stepRunning();
    bool stalledSinceLastTick();
    void logState(const char *state);
    void logEvent(const char *event);

    Monitor &monitor;
    Clock clock;
    T5Logger *logger = nullptr;
    quint32 targetWatts = 0;
    qint32 userWeight = 0;
    int appState = APPSTATE_UNCONFIGURED;
    qint64 startTime = 0; // on `clock`, when the running challenge began
    quint32 seconds = 0;
    quint32 distance = 0;
    quint32 startDistance = 0;
    quint32 lastDistance = 0;
    quint32 staleReplyCount = 0; // the reply count when the challenge was set up
    quint32 lastReplyCount = 0; // the reply count at the tick before
    quint32 stalledTicks = 0;
    int caloriesShown = 0; // kept when the pace gives no finite estimate
};

#endif // CHALLENGE_H
