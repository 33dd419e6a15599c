// SPDX-License-Identifier: GPL-3.0-or-later
#include "displaycheck.h"

namespace {

bool platformHasDisplay(const QString &platform, const DisplayEnvironment &environment)
{
    if (platform == QLatin1String("xcb"))
        return !environment.display.isEmpty();
    if (platform.startsWith(QLatin1String("wayland")))
        return !environment.waylandDisplay.isEmpty();
    return true;
}

} // namespace

DisplayEnvironment currentDisplayEnvironment(const QStringList &arguments)
{
    DisplayEnvironment environment;
    // Qt reads "-platform NAME" and "--platform NAME" alike; the last one counts.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-platform")
            || arguments.at(i) == QLatin1String("--platform"))
            environment.platformArgument = arguments.at(i + 1);
    }
    environment.qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    environment.display = qEnvironmentVariable("DISPLAY");
    environment.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    return environment;
}

bool displayAvailable(const DisplayEnvironment &environment)
{
    const QString platforms = !environment.platformArgument.isEmpty() ? environment.platformArgument
                                                                      : environment.qpaPlatform;
    const QStringList entries = platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return !environment.display.isEmpty() || !environment.waylandDisplay.isEmpty();
    // Qt tries each platform of a list in turn; one that can start is enough. A platform name
    // may carry options after a colon ("offscreen:size=800x600").
    for (const QString &entry : entries) {
        if (platformHasDisplay(entry.section(QLatin1Char(':'), 0, 0), environment))
            return true;
    }
    return false;
}

const char *noDisplayLine()
{
    return "Powerhold: no display found (DISPLAY and WAYLAND_DISPLAY are unset); to play "
           "without one, run it on a virtual display: xvfb-run -a powerhold";
}
