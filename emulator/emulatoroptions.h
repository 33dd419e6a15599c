// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EMULATOROPTIONS_H
#define EMULATOROPTIONS_H

#include <optional>
#include <string>
#include <vector>

// How the emulator answers: the rower's session, and a fault that it puts into its answers
// to frames after..after+frames (counted from 1), so that tests can provoke each failure of the
// serial link.
enum class EmulatorFault { None, Silent, BadChecksum, NoStopFlag, Garbled, TooLong };

struct EmulatorOptions
{
    std::string sessionFile; // empty: the built-in session
    EmulatorFault fault = EmulatorFault::None;
    int faultAfter = 0; // frames answered well before the fault
    int faultFrames = -1; // frames that get the fault; -1: all that follow
    bool unsolicited = false; // a status frame of its own before each reply
    bool extended = false; // replies in extended frames
    int delayMs = 0; // each answer leaves this long after its frame came in
    int tcpPort = -1; // listen on this loopback port (0: any free one); -1: a pseudo-terminal
    bool verbose = false; // one line per frame on standard error
    bool help = false;
};

// Reads the command-line arguments (without the program name). On a mistake, returns nothing
// and sets error.
std::optional<EmulatorOptions> parseEmulatorOptions(
    const std::vector<std::string> &arguments, std::string &error);

extern const char *const kEmulatorUsage;

#endif // EMULATOROPTIONS_H
