// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISPLAYCHECK_H
#define DISPLAYCHECK_H

#include <QStringList>

// What decides whether Qt will find a display, read before the QApplication exists.
struct DisplayEnvironment
{
    QString platformArgument; // the value of -platform on the command line, if any
    QString qpaPlatform; // QT_QPA_PLATFORM: a platform name, or several separated by ";"
    QString display; // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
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

#endif // DISPLAYCHECK_H
