// SPDX-License-Identifier: GPL-3.0-or-later
#include "challengewatcher.h"

#include "app/powerholddialog.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/summarydialog.h"

#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

// Follows the challenges of a window through the events of two of its dialogs. The start dialog
// hiding counts as a beginning and the summary showing as an end, after which a click on the
// summary's button is queued.
void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

ChallengeWatcher::ChallengeWatcher(PowerholdDialog &window)
    : m_start(window.findChild<StartChallengeDialog *>())
    , m_summary(window.findChild<SummaryDialog *>())
{
    m_start->installEventFilter(this);
    m_summary->installEventFilter(this);
}

bool ChallengeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_start && event->type() == QEvent::Hide) {
        ++m_began;
        say("challenge-began");
    } else if (watched == m_summary && event->type() == QEvent::Show) {
        ++m_ended;
        say("challenge-ended");
        // The filter runs before the dialog has handled its own Show event, so the click waits for
        // the event loop.
        QTimer::singleShot(0, m_summary->resetButton, &QPushButton::click);
    }
    return QObject::eventFilter(watched, event);
}
