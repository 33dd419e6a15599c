// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IMAGEFILES_H
#define IMAGEFILES_H

#include <QString>

// The file to load one of the program's pictures from: a file of that name in the current
// folder when there is one, so that a picture put there replaces the built-in one; else the
// copy built into the program. Either way the program finds its pictures when started from any
// folder.
QString imageFile(const QString &name);

#endif // IMAGEFILES_H
