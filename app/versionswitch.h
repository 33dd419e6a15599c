// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VERSIONSWITCH_H
#define VERSIONSWITCH_H

// True when an argument after the program name is exactly "--version". It reads the raw
// argument vector because main() answers before it builds the QApplication, which would
// need a display.
bool versionSwitch(int argc, const char *const argv[]);

// "Powerhold" and the version number, the line that --version prints.
const char *versionLine();

#endif // VERSIONSWITCH_H
