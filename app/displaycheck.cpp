// SPDX-License-Identifier: GPL-3.0-or-later
#include "displaycheck.h"

#include <QDir>
#include <QLibraryInfo>

#include <xcb/xcb.h>

namespace {

// Finds out before Qt starts whether a platform it would try can reach a display and has its
// plugin. currentDisplayEnvironment gathers arguments, variables and plugin files into one
// structure, and the checks judge from that alone, except that asking an X server opens a real
// connection. platformsTried gives the candidates in order, and both missingPlatformPlugin and
// unreachableXDisplay walk through them. An empty text from those two does not prove that a
// display exists: they also return it when no platform has one, which is for displayAvailable to
// tell.
bool platformHasDisplay(const QString &platform, const DisplayEnvironment &environment)
{
    if (platform == QLatin1String("xcb"))
        return !environment.display.isEmpty();
    if (platform.startsWith(QLatin1String("wayland")))
        return !environment.waylandDisplay.isEmpty();
    return true;
}

// The platforms that Qt tries in turn: those named, else what the desktop session suggests
// (Qt tries wayland first in a Wayland session, except under GNOME), else xcb.
QStringList platformsTried(const DisplayEnvironment &environment)
{
    // The command line outranks QT_QPA_PLATFORM; the two lists are not merged.
    const QString named = !environment.platformArgument.isEmpty() ? environment.platformArgument
                                                                  : environment.qpaPlatform;
    QStringList platforms;
    // What follows a colon is options for the plugin: "wayland;xcb:name=value" gives wayland, then
    // xcb.
    for (const QString &entry : named.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms.append(entry.section(QLatin1Char(':'), 0, 0));
    // A setting of nothing but ";" names no platform and falls through to the session's default.
    if (!platforms.isEmpty())
        return platforms;
    // Searched rather than compared, since the text joins two variables and can read
    // "ubuntu:GNOME:ubuntu".
    if (environment.sessionType == QLatin1String("wayland")
        && !environment.desktop.contains(QLatin1String("gnome"), Qt::CaseInsensitive))
        return { QStringLiteral("wayland"), QStringLiteral("xcb") };
    return { QStringLiteral("xcb") };
}

// A plugin's file is named after its platform: libqxcb.so, libqwayland-generic.so.
bool pluginInstalled(const QString &platform, const QStringList &plugins)
{
    if (plugins.isEmpty())
        return true;
    const QString stem = QStringLiteral("libq") + platform;
    // The name must end after the stem or go on with a dot or dash: "minimal" matches
    // libqminimal.so but not libqminimalegl.so, while "wayland" matches libqwayland-egl.so.
    for (const QString &plugin : plugins) {
        if (plugin.startsWith(stem)
            && (plugin.size() == stem.size() || plugin.at(stem.size()) == QLatin1Char('.')
                || plugin.at(stem.size()) == QLatin1Char('-')))
            return true;
    }
    return false;
}

QStringList installedPlatformPlugins()
{
    QStringList folders { QLibraryInfo::path(QLibraryInfo::PluginsPath) };
    for (const QString &folder :
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(folder);
    QStringList plugins;
    // A folder that does not exist adds nothing. If none adds a file, the list stays empty, and
    // pluginInstalled then answers true for every platform instead of reporting them all missing.
    for (const QString &folder : folders)
        plugins += QDir(folder + QStringLiteral("/platforms")).entryList(QDir::Files);
    // This variable names the folder of the platform plugins itself, so "/platforms" is not
    // appended as it is above.
    const QString platformFolder = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!platformFolder.isEmpty())
        plugins += QDir(platformFolder).entryList(QDir::Files);
    return plugins;
}

} // namespace

DisplayEnvironment currentDisplayEnvironment(const QStringList &arguments)
{
    DisplayEnvironment environment;
    // Qt reads "-platform NAME" and "--platform NAME" alike; the last one counts.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        // The loop stops one word early, so a value can be read at i + 1; a -platform at the very
        // end has none and is ignored.
        if (arguments.at(i) == QLatin1String("-platform")
            || arguments.at(i) == QLatin1String("--platform"))
            environment.platformArgument = arguments.at(i + 1);
    }
    environment.qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    environment.display = qEnvironmentVariable("DISPLAY");
    environment.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    environment.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    // The colon keeps the two values apart; the result is only searched for a desktop name.
    environment.desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP") + QLatin1Char(':')
        + qEnvironmentVariable("XDG_SESSION_DESKTOP");
    environment.platformPlugins = installedPlatformPlugins();
    return environment;
}

bool displayAvailable(const DisplayEnvironment &environment)
{
    const QString platforms = !environment.platformArgument.isEmpty() ? environment.platformArgument
                                                                      : environment.qpaPlatform;
    const QStringList entries = platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // With no platform named, either kind of display is enough.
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

QString missingPlatformPlugin(const DisplayEnvironment &environment)
{
    QString missing;
    for (const QString &platform : platformsTried(environment)) {
        // Without its display this platform could not start even with the plugin, so a missing
        // plugin is not the reason to report.
        if (!platformHasDisplay(platform, environment))
            continue;
        if (pluginInstalled(platform, environment.platformPlugins))
            return {};
        // Keeps the first one but goes on, as a later platform may still start. In a Wayland
        // session with both displays named and only libqxcb.so installed, wayland is noted, then
        // xcb is found and the result is empty; without DISPLAY the result is "wayland".
        if (missing.isEmpty())
            missing = platform;
    }
    return missing;
}

QString missingPluginLine(const QString &platform)
{
    QString package;
    // For other platforms the package text stays empty and %2 leaves no trace in the line.
    if (platform.startsWith(QLatin1String("wayland")))
        package = QStringLiteral(" (on Debian, in the package qt6-wayland)");
    return QStringLiteral("Powerhold: Qt's platform plugin for %1 is not installed%2, and no other "
                          "display can be used")
        .arg(platform, package);
}

bool xDisplayAnswers(const QString &display)
{
    // xcb_connect returns a connection object even when it fails, so failure shows only through
    // xcb_connection_has_error, and the object must be released by xcb_disconnect in both cases.
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

QString unreachableXDisplay(
    const DisplayEnvironment &environment, const std::function<bool(const QString &)> &answers)
{
    for (const QString &platform : platformsTried(environment)) {
        if (!platformHasDisplay(platform, environment)
            || !pluginInstalled(platform, environment.platformPlugins))
            continue;
        // The first platform with both display and plugin decides, and those after it are not
        // looked at. The order of the test matters: for a platform other than xcb, answers is not
        // called, so no X server is contacted when wayland comes first and can start.
        if (platform != QLatin1String("xcb") || answers(environment.display))
            return {};
        return environment.display;
    }
    return {};
}

QString unreachableDisplayLine(const QString &display)
{
    return QStringLiteral("Powerhold: the X display %1 (DISPLAY) does not answer; start Powerhold "
                          "from a running desktop, or on a virtual display: xvfb-run -a powerhold")
        .arg(display);
}
