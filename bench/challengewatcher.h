// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CHALLENGEWATCHER_H
#define CHALLENGEWATCHER_H

#include <QObject>

class PowerholdDialog;
class StartChallengeDialog;
class SummaryDialog;

// Keeps challenges going in a measured main window: answers the summary with "Try Again" as
// soon as it shows, and says on standard output when a challenge begins ("challenge-began", as
// the start panel hides) and ends ("challenge-ended"). It watches only those two dialogs, so it
// costs nothing on the ticks in between.
class ChallengeWatcher : public QObject
{
public:
    explicit ChallengeWatcher(PowerholdDialog &window);

    int began() const { return m_began; }
    int ended() const { return m_ended; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StartChallengeDialog *m_start = nullptr;
    SummaryDialog *m_summary = nullptr;
    int m_began = 0;
    int m_ended = 0;
};

#endif // CHALLENGEWATCHER_H
