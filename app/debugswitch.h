// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DEBUGSWITCH_H
#define DEBUGSWITCH_H

#include <QStringList>

// Scans the command line (program name first) for the debug switch: every argument that
// starts with "-" makes its second character, in lower case, the current option letter, and
// the switch turns on once that letter is 'd'. Nothing turns it off again.
bool debugSwitch(const QStringList &arguments);

#endif // DEBUGSWITCH_H
