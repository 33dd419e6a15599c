// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for, besides the debug switch (debugswitch.h) and --version
// (versionswitch.h), which keep rules of their own.
struct CommandLine
{
    bool help = false; // --help or -h
    std::optional<QString> monitor; // --monitor SPEC or --monitor=SPEC; the last one counts
    // One line each for the user: options that mean nothing here, a --monitor without its SPEC.
    QStringList complaints;
};

// Reads the arguments, program name first. An argument that starts with "-" and whose second
// character is "d" or "D" is the debug switch, however it goes on; words that follow an option
// are left alone, as the debug switch has always allowed "-d anything".
CommandLine parseCommandLine(const QStringList &arguments);

// The raw argument vector as a list, for main() to read before the QApplication exists.
QStringList argumentList(int argc, const char *const argv[]);

// What --help prints: the options, the monitor forms and where the choice comes from.
QString usageText(const QString &settingsFile);

#endif // COMMANDLINE_H
