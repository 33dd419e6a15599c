// SPDX-License-Identifier: GPL-3.0-or-later
// Powerhold as app/main.cpp starts it, with what bench_program needs to measure it: the first
// painted frame reported, and the rower's answers given. The configuration dialog is answered
// with the 80 W challenge, and when a challenge ends the summary with "Try Again", so that a
// challenge runs for as long as the measurement lasts. The simulated rower rows steadily unless
// POWERHOLD_MONITOR says otherwise.

#include "app/monitorchoice.h"
#include "app/powerholddialog.h"
#include "benchsession.h"
#include "challengewatcher.h"
#include "configurationanswer.h"
#include "firstframeprobe.h"
#include "offscreenplatform.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    QTemporaryDir folder;
    std::optional<QString> monitor = monitorVariable();
    if (!monitor || monitor->isEmpty())
        monitor = writeBenchSession(folder.filePath(QStringLiteral("session.txt")));
    QApplication application(argc, argv);
    selectMonitorChoice(resolveMonitorChoice(std::nullopt, monitor, std::nullopt), QString());
    FirstFrameProbe probe;
    answerConfiguration();
    PowerholdDialog window(nullptr, false);
    ChallengeWatcher watcher(window);
    window.showMaximized();
    return application.exec();
}
