// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RECORDEDSESSION_H
#define RECORDEDSESSION_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One poll as the debug log recorded it: a reply (its status byte and elements) or a failure.
struct RecordedPoll
{
    int line = 0; // where the row starts in the log, from 1
    int64_t milliseconds = 0; // time of day of the row, counted on past midnight
    uint16_t error = 0; // nonzero: the poll failed with this code and has no elements
    std::string errorText; // the failure's description as the log gives it
    uint8_t status = 0; // state and previous-frame status; the frame toggle is not logged
    std::vector<uint8_t> elements;
};

// What a debug log holds of a session with a monitor: every poll in order and the identity
// texts that discovery logged.
struct RecordedSession
{
    std::vector<RecordedPoll> polls;
    std::optional<std::string> firmware;
    std::optional<std::string> hardware;
    std::optional<std::string> serialNumber;
    int cutAtLine = 0; // nonzero: the log's last row is cut short and starts at this line
};

// Reads the text of a debug log. A log without a single poll reply, or with a row out of shape,
// gives nothing and an error that starts with "line N: ". A last row cut short is left out and
// noted in cutAtLine; the rows before it are read.
std::optional<RecordedSession> parseRecordedSession(const std::string &text, std::string &error);

#endif // RECORDEDSESSION_H
