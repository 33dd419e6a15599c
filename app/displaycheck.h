// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISPLAYCHECK_H
#define DISPLAYCHECK_H

#include <QString>
#include <QStringList>

#include <functional>

// What decides whether Qt will find a display, read before the QApplication exists.
struct DisplayEnvironment
{
    QString platformArgument; // the value of -platform on the command line, if any
    QString qpaPlatform; // QT_QPA_PLATFORM: a platform name, or several separated by ";"
    QString display; // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString sessionType; // XDG_SESSION_TYPE: "wayland" has Qt try wayland before xcb
    QString desktop; // XDG_CURRENT_DESKTOP and XDG_SESSION_DESKTOP
    // The file names of the platform plugins that Qt can load (libqxcb.so and the like); empty
    // when unknown, and then every platform counts as installed.
    QStringList platformPlugins;
};

// The environment of this process, with -platform taken from the arguments (program name first).
DisplayEnvironment currentDisplayEnvironment(const QStringList &arguments);

// False when the platform Qt would pick needs a display server and none is named: xcb without
// DISPLAY, wayland without WAYLAND_DISPLAY, or the default platform without either. Other
// platforms (offscreen, minimal, vnc, eglfs and the like) need none. A display that is named
// but does not answer is not found out here.
bool displayAvailable(const DisplayEnvironment &environment);

// The one line the program prints when displayAvailable is false.
const char *noDisplayLine();

// The platform whose plugin is missing when it alone could have reached the display named:
// wayland on a Wayland desktop without qt6-wayland and without X, say, where Qt would abort.
// Empty when a platform that Qt tries has both its plugin and its display, or none has a display.
QString missingPlatformPlugin(const DisplayEnvironment &environment);

// The one line the program prints, before it ends with status 1, for that platform.
QString missingPluginLine(const QString &platform);

// Whether an X server answers on display (a DISPLAY value such as ":0").
bool xDisplayAnswers(const QString &display);

// The X display named by DISPLAY when xcb is the first platform that Qt would start and its
// server does not answer (a stale DISPLAY after the session ended), where Qt would abort. Empty
// otherwise. answers is asked about DISPLAY only when it decides.
QString unreachableXDisplay(const DisplayEnvironment &environment,
    const std::function<bool(const QString &)> &answers = xDisplayAnswers);

// The one line the program prints, before it ends with status 1, for that display.
QString unreachableDisplayLine(const QString &display);

#endif // DISPLAYCHECK_H
