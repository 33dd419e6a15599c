// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorerrors.h"

#include <iterator>

namespace {

// Turns a numeric error code into a fixed short name or a fixed sentence. Both public lookups go
// through findError, which scans one constant table, and each puts a generic string in place of a
// missing entry, so callers never receive null. The strings are literals: a returned pointer stays
// valid for the whole run and must not be freed.
struct ErrorEntry
{
    uint16_t code;
    const char *name;
    const char *text;
};

// A code added to the header needs a row here too, or it is reported as UNKNOWN_ERR. Rows are
// matched by their code field, not by position, so their order does not matter while each code
// appears once.
constexpr ErrorEntry kErrors[] = {
    { kMonitorOk, "NO_ERR", "No error" },
    { kMonitorNotFound, "DISCOVERY_ERR", "No monitor of the requested model was found" },
    { kMonitorNotInitialised, "NOT_INIT_ERR", "The monitor library has not been initialised" },
    { kMonitorBadArgument, "ARGUMENT_ERR", "An argument is missing or out of range" },
    { kMonitorUnknownProduct, "PRODUCT_ERR", "The product name is not a supported monitor model" },
    { kMonitorBadSetting, "SETTING_ERR", "POWERHOLD_MONITOR holds a value that is not accepted" },
    { kMonitorBadSession, "SESSION_ERR", "The session file could not be read" },
    { kMonitorNoUnit, "UNIT_ERR", "No monitor answers at this unit address" },
    { kMonitorBadCommand, "COMMAND_ERR", "The monitor does not support this command" },
    { kMonitorReplyTooLong, "REPLY_LENGTH_ERR", "The reply was longer than the 64-element buffer" },
    { kMonitorTimeout, "TIMEOUT_ERR", "The monitor did not answer in time" },
    { kMonitorLinkFailed, "LINK_ERR", "The link to the monitor failed" },
    { kMonitorPortMissing, "PORT_MISSING_ERR", "The serial device does not exist" },
    { kMonitorPortDenied, "PORT_ACCESS_ERR", "The system refused access to the serial device" },
    { kMonitorBadChecksum, "CHECKSUM_ERR", "The reply's checksum does not match its contents" },
    { kMonitorNoStopFlag, "FRAME_END_ERR", "The reply frame ended without its stop flag" },
    { kMonitorGarbled, "GARBLED_ERR", "The monitor sent bytes that do not form a frame" },
    { kMonitorBadReply, "REPLY_ERR", "The reply does not hold what the command asked for" },
    { kMonitorBadRecording, "RECORDING_ERR", "The recorded session could not be read" },
    { kMonitorRecordingEnded, "RECORDING_END_ERR", "The recorded session has no more replies" },
    { kMonitorFrameTooLong, "FRAME_LENGTH_ERR",
        "The command's frame is too long for the monitor's largest report" },
    { kMonitorNoAdapter, "NO_ADAPTER_ERR", "No Bluetooth adapter was found" },
    { kMonitorAdapterOff, "ADAPTER_OFF_ERR", "The Bluetooth adapter is switched off" },
    { kMonitorPluginMissing, "PLUGIN_ERR",
        "The plugin that reaches this kind of monitor could not be loaded" },
};

// Returns the first entry with this code, or null: 10 gives the TIMEOUT_ERR row, while 24, one
// past kMonitorLastError, gives null, which both callers must check for.
const ErrorEntry *findError(uint16_t code)
{
    for (const ErrorEntry &entry : kErrors) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Success has a row of its own, so code 0 yields NO_ERR and not the fallback.
const char *monitorErrorName(uint16_t code)
{
    const ErrorEntry *entry = findError(code);
    return entry ? entry->name : "UNKNOWN_ERR";
}

const char *monitorErrorText(uint16_t code)
{
    const ErrorEntry *entry = findError(code);
    return entry ? entry->text : "Unknown error code";
}
