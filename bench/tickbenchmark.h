// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TICKBENCHMARK_H
#define TICKBENCHMARK_H

#include <memory>

class PowerholdDialog;
class QLabel;
class QDialog;

// Reaches into the main window for what a benchmark needs and a rower cannot do: a running
// challenge against the monitor installed, ticked by hand, and a new reading on every tick.
class TickBenchmark
{
public:
    // The main window against the monitor installed, its timer stopped, ticked by hand until the
    // challenge runs; null when it did not begin within a few seconds.
    static std::unique_ptr<PowerholdDialog> runningChallenge();
    // The same against the simulated rower whose every reply's power is one watt up from the
    // last one's, so that every tick can show a new number; when the challenge did not begin,
    // says so on standard error in program's name, and null.
    static std::unique_ptr<PowerholdDialog> runningChallengeOnTaggedRower(const char *program);

    // Waits for the poll thread to store a power other than the one shown.
    static void awaitNewReading(const PowerholdDialog &window);
    // Waits for the poll thread to store a power other than the one it holds now: the same wait,
    // for a tick that does not show the reading.
    static void awaitNextReading(const PowerholdDialog &window);
    // One tick of the window, as its timer gives it: queued, handled by the event loop.
    static void tick(PowerholdDialog &window);
    // Ticks come much faster than the monitor is polled, so the distance seldom moves between
    // two of them; without this the challenge would end at the sixth such tick.
    static void keepRowing(PowerholdDialog &window);
    static bool gameOn(const PowerholdDialog &window);
};

// The floor of a tick: a window with one label, as large as the current-watts number, whose text
// changes on every tick.
class LabelTickWindow
{
public:
    LabelTickWindow();
    ~LabelTickWindow();

    // Sets a text of the same length as the one shown, never the one shown (which would not be
    // repainted); the caller waits for the label's paint.
    void nextText();
    QLabel *label() const { return m_label; }

private:
    std::unique_ptr<QDialog> m_window;
    QLabel *m_label = nullptr;
};

#endif // TICKBENCHMARK_H
