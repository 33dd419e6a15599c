// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORERRORS_H
#define MONITORERRORS_H

#include <cstdint>

// The error codes of the monitor library. Code 1 is also what the program logs when neither
// monitor model could be discovered.
constexpr uint16_t kMonitorOk = 0;
constexpr uint16_t kMonitorNotFound = 1;
constexpr uint16_t kMonitorNotInitialised = 2;
constexpr uint16_t kMonitorBadArgument = 3;
constexpr uint16_t kMonitorUnknownProduct = 4;
constexpr uint16_t kMonitorBadSetting = 5;
constexpr uint16_t kMonitorBadSession = 6;
constexpr uint16_t kMonitorNoUnit = 7;
constexpr uint16_t kMonitorBadCommand = 8;
constexpr uint16_t kMonitorReplyTooLong = 9;
constexpr uint16_t kMonitorTimeout = 10;
constexpr uint16_t kMonitorLinkFailed = 11;
constexpr uint16_t kMonitorPortMissing = 12;
constexpr uint16_t kMonitorPortDenied = 13;
constexpr uint16_t kMonitorBadChecksum = 14;
constexpr uint16_t kMonitorNoStopFlag = 15;
constexpr uint16_t kMonitorGarbled = 16;
constexpr uint16_t kMonitorBadReply = 17;
constexpr uint16_t kMonitorBadRecording = 18;
constexpr uint16_t kMonitorRecordingEnded = 19;
constexpr uint16_t kMonitorFrameTooLong = 20;
constexpr uint16_t kMonitorNoAdapter = 21;
constexpr uint16_t kMonitorAdapterOff = 22;
constexpr uint16_t kMonitorPluginMissing = 23;
constexpr uint16_t kMonitorLastError = kMonitorPluginMissing;

// Short name and description of a code; unknown codes get a generic pair.
const char *monitorErrorName(uint16_t code);
const char *monitorErrorText(uint16_t code);

#endif // MONITORERRORS_H
