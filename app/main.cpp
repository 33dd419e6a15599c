// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"
#include "app/debugswitch.h"
#include "app/displaycheck.h"
#include "app/monitorchoice.h"
#include "app/powerholddialog.h"
#include "app/translations.h"
#include "app/version.h"
#include "app/versionswitch.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Answered before the QApplication exists, which would need a display.
    if (versionSwitch(argc, argv))
        return std::puts(versionLine()) < 0 ? 1 : 0;
    const QStringList rawArguments = argumentList(argc, argv);
    if (parseCommandLine(rawArguments).help)
        return std::fputs(qPrintable(usageText(settingsFilePath())), stdout) < 0 ? 1 : 0;
    const DisplayEnvironment display = currentDisplayEnvironment(rawArguments);
    if (!displayAvailable(display)) {
        std::fprintf(stderr, "%s\n", noDisplayLine());
        return 1;
    }
    // Qt aborts when no platform that it tries can start; a missing plugin is said plainly.
    if (const QString platform = missingPlatformPlugin(display); !platform.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missingPluginLine(platform)));
        return 1;
    }
    if (const QString stale = unreachableXDisplay(display); !stale.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(unreachableDisplayLine(stale)));
        return 1;
    }

    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Powerhold"));
    QCoreApplication::setApplicationName(QStringLiteral("Powerhold"));
    QCoreApplication::setApplicationVersion(QStringLiteral(POWERHOLD_VERSION));
    // The windows in the rower's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); the lines on
    // standard error and the debug log stay English.
    installTranslations(&application, QLocale::system());
    // Qt has taken its own options (-platform and the like) out of the arguments by now.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    for (const QString &complaint : commandLine.complaints)
        std::fprintf(stderr, "%s\n", qPrintable(complaint));
    const QSettings settings;
    selectMonitorChoice(
        resolveMonitorChoice(commandLine.monitor, monitorVariable(), settingsFileMonitor(settings)),
        settings.fileName());

    PowerholdDialog window(nullptr, debugSwitch(QCoreApplication::arguments()));
    window.showMaximized();
    const int status = application.exec();
    // Before the application object and the statics go, which the monitor's threads use.
    window.endMonitorLink();
    return status;
}
