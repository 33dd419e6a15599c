// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulatoroptions.h"

#include <charconv>

// Turns the emulator's command line into an EmulatorOptions, or into an error text that the caller
// can print with the usage text. parseEmulatorOptions walks the arguments once from left to right;
// faultNamed translates the fault names and count reads the numbers. The first mistake ends the
// walk. The rule that ties --after and --frames to --fault is checked after the walk, so --fault
// may also come behind them.
const char *const kEmulatorUsage
    = "usage: powerhold-emulator [--session FILE] [--fault KIND [--after N] [--frames N]]\n"
      "                          [--unsolicited] [--extended] [--delay MS] [--tcp PORT]\n"
      "                          [--verbose]\n"
      "\n"
      "Answers CSAFE frames on a new pseudo-terminal as a rowing monitor would, with a\n"
      "simulated rower behind it, and prints the terminal's device path first. Point Powerhold\n"
      "at it with POWERHOLD_MONITOR=serial:PATH. Ends on Ctrl+C.\n"
      "\n"
      "  --tcp PORT      listen on 127.0.0.1:PORT instead, as a serial server on the network\n"
      "                  would (0: a free port), and print 127.0.0.1:PORT first; point\n"
      "                  Powerhold at it with POWERHOLD_MONITOR=tcp:127.0.0.1:PORT. One\n"
      "                  program at a time: a new connection replaces the one before\n"
      "  --session FILE  row the session in FILE (\"seconds,watts\" lines) instead of the\n"
      "                  built-in one; the rower starts at the first poll\n"
      "  --fault KIND    answer badly: silent (no answer), bad-checksum, no-stop-flag,\n"
      "                  garbled (bytes that form no frame) or too-long (70 reply elements)\n"
      "  --after N       answer the first N frames well before the fault starts (default 0)\n"
      "  --frames N      the fault lasts N frames, then the answers are good again\n"
      "                  (default: for good)\n"
      "  --unsolicited   send a status frame of its own before every reply\n"
      "  --extended      reply in extended frames, with addresses\n"
      "  --delay MS      answer every frame MS milliseconds late, as a monitor behind a\n"
      "                  serial server on a busy network may\n"
      "  --verbose       write a line for every frame to standard error\n";

namespace {

// Port numbers have 16 bits. The listener narrows the port to uint16_t, so 65536 would silently
// become 0, any free port.
constexpr int kLastPort = 65535;

// Accepts text only if the whole of it is a decimal number of 0 or more that fits an int: "12"
// gives 12, while "", "12ms", "+5" and "-1" fail. On failure value may have changed all the same
// ("12ms" stores 12), so a caller has to give up on false.
bool count(const std::string &text, int &value)
{
    const char *end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    return !text.empty() && status == std::errc() && stop == end && value >= 0;
}

// The match is exact, including case. "none" is not in the table, so the absence of a fault can't
// be asked for by name.
std::optional<EmulatorFault> faultNamed(const std::string &name)
{
    static const std::pair<const char *, EmulatorFault> kFaults[] = {
        { "silent", EmulatorFault::Silent },
        { "bad-checksum", EmulatorFault::BadChecksum },
        { "no-stop-flag", EmulatorFault::NoStopFlag },
        { "garbled", EmulatorFault::Garbled },
        { "too-long", EmulatorFault::TooLong },
    };
    for (const auto &[text, fault] : kFaults) {
        if (name == text)
            return fault;
    }
    return std::nullopt;
}

} // namespace

std::optional<EmulatorOptions> parseEmulatorOptions(
    const std::vector<std::string> &arguments, std::string &error)
{
    EmulatorOptions options;
    // Notes that --after or --frames was given. The values can't tell, because --after 0 equals
    // the default.
    bool timing = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // This reference stays on the option's name while i moves on to its value, so the messages
        // below can quote both.
        const std::string &option = arguments[i];
        // An option with a value must be listed here as well as have its branch below: the check
        // that follows is what makes arguments[++i] stay within the list.
        const bool takesValue = option == "--session" || option == "--fault" || option == "--after"
            || option == "--frames" || option == "--tcp" || option == "--delay";
        // Only the end of the list counts as a missing value. In "--session --verbose" the second
        // word is taken as the file name.
        if (takesValue && i + 1 == arguments.size()) {
            error = option + " needs a value";
            return std::nullopt;
        }
        if (option == "--session") {
            options.sessionFile = arguments[++i];
        } else if (option == "--fault") {
            const std::optional<EmulatorFault> fault = faultNamed(arguments[++i]);
            if (!fault) {
                error = "unknown fault \"" + arguments[i] + "\"";
                return std::nullopt;
            }
            options.fault = *fault;
        } else if (option == "--after" || option == "--frames") {
            int &value = option == "--after" ? options.faultAfter : options.faultFrames;
            if (!count(arguments[++i], value)) {
                error = option + " needs a count of 0 or more, not \"" + arguments[i] + "\"";
                return std::nullopt;
            }
            timing = true;
        } else if (option == "--tcp") {
            // Port 0 passes and asks for a free port; without the option tcpPort stays -1, which
            // selects the pseudo-terminal.
            if (!count(arguments[++i], options.tcpPort) || options.tcpPort > kLastPort) {
                error = "--tcp needs a port from 0 to 65535, not \"" + arguments[i] + "\"";
                return std::nullopt;
            }
        } else if (option == "--delay") {
            if (!count(arguments[++i], options.delayMs)) {
                error = "--delay needs milliseconds, 0 or more, not \"" + arguments[i] + "\"";
                return std::nullopt;
            }
        } else if (option == "--unsolicited") {
            options.unsolicited = true;
        } else if (option == "--extended") {
            options.extended = true;
        } else if (option == "--verbose" || option == "-v") {
            options.verbose = true;
        } else if (option == "--help" || option == "-h") {
            // Help does not end the walk, so a mistake in a later argument is still reported as an
            // error.
            options.help = true;
        } else {
            error = "unknown option \"" + option + "\"";
            return std::nullopt;
        }
    }
    if (timing && options.fault == EmulatorFault::None) {
        error = "--after and --frames go with --fault";
        return std::nullopt;
    }
    return options;
}
