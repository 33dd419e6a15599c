// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordedsession.h"

#include "monitorlib/quotedtext.h"

#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kFirstLine = "<HTML>";
// Lines are compared whole, indentation included: five spaces set the end of the head apart from
// the end of a row, which has two.
constexpr std::string_view kHeadEnd = "     </TR>";
constexpr std::string_view kRowStart = "  <TR>";
constexpr std::string_view kRowEnd = "  </TR>";
constexpr std::string_view kCellStart = "    <TD>";
constexpr std::string_view kCellEnd = "</TD>";
// The row's start, its four cells (time, state, event, raw data), its end and an empty line: 1 + 4
// + 1 + 1.
constexpr int kRowLines = 7;

constexpr std::string_view kReplyEvent = "T5Erg::PollThread->RX from KV:";
constexpr std::string_view kErrorEvent = "T5Erg::PollThread->Error (";
constexpr std::string_view kFirmwareEvent = "KV Firmware Version:";
constexpr std::string_view kHardwareEvent = "KV Hardware Version:";
constexpr std::string_view kSerialEvent = "KV Serial Number:";

constexpr int64_t kDayMilliseconds = 24LL * 60 * 60 * 1000;
constexpr std::size_t kMaxElements = 64;
// The state must fit the low four bits of the status byte, and the frame status the two bits above
// them, since replyText() packs both into one byte.
constexpr int kMaxState = 15;
constexpr int kMaxFrameStatus = 3;

// The readers below take what they expect from the front of text, or fail and leave it.
bool take(std::string_view &text, std::string_view expected)
{
    // substr() stops at the end of a shorter text, which then compares unequal, so no length check
    // is needed.
    if (text.substr(0, expected.size()) != expected)
        return false;
    text.remove_prefix(expected.size());
    return true;
}

template <typename T> bool takeNumber(std::string_view &text, T &value)
{
    // from_chars takes a minus sign but no plus sign or leading space, and reports a number too
    // large for T as an error, so text is then left as it was.
    const auto [stop, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || stop == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
    return true;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    // Valid only for what isHexDigit() accepts: digits come before letters in ASCII, so 'B' passes
    // the first test by and gives 1 + 10 = 11.
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// Exactly two upper-case hexadecimal digits, as the poll row writes them.
bool takeHexByte(std::string_view &text, uint8_t &value)
{
    if (text.size() < 2 || !isHexDigit(text[0]) || !isHexDigit(text[1]))
        return false;
    // "1A" gives 1 << 4 | 10, which is 26.
    value = static_cast<uint8_t>(hexValue(text[0]) << 4 | hexValue(text[1]));
    text.remove_prefix(2);
    return true;
}

// The lines are views into text, which must outlive them. A newline at the very end adds no empty
// line after it, while an empty line in the middle is kept, as the row layout depends on it.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A log that passed through a Windows editor keeps its rows readable.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool cell(std::string_view line, std::string_view &text)
{
    // The length is tested first, so that the two tags cannot overlap and the subtractions cannot
    // wrap below zero.
    if (line.size() < kCellStart.size() + kCellEnd.size()
        || line.substr(0, kCellStart.size()) != kCellStart
        || line.substr(line.size() - kCellEnd.size()) != kCellEnd)
        return false;
    text = line.substr(kCellStart.size(), line.size() - kCellStart.size() - kCellEnd.size());
    return true;
}

bool timeOfDay(std::string_view text, int64_t &milliseconds)
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    // The last number is a count of milliseconds, not a decimal fraction: ".45" means 45 ms.
    if (!takeNumber(text, hour) || !take(text, ":") || !takeNumber(text, minute) || !take(text, ":")
        || !takeNumber(text, second) || !take(text, ".") || !takeNumber(text, millisecond)
        || !text.empty())
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || millisecond < 0 || millisecond > 999)
        return false;
    // 1:02:03.045 gives ((60 + 2) * 60 + 3) * 1000 + 45 = 3723045.
    milliseconds = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return true;
}

// "State[5] Status[0] Meters[..] Pace[..] Power[..] Raw Data [ 1A 07 .. ]"
bool replyText(std::string_view text, RecordedPoll &poll)
{
    int state = 0;
    int frameStatus = 0;
    int32_t reading = 0;
    // Meters, pace and power are read into the same variable and dropped: they are parsed only to
    // check the row's form and to reach the raw bytes.
    if (!take(text, "State[") || !takeNumber(text, state) || !take(text, "] Status[")
        || !takeNumber(text, frameStatus) || !take(text, "] Meters[") || !takeNumber(text, reading)
        || !take(text, "] Pace[") || !takeNumber(text, reading) || !take(text, "] Power[")
        || !takeNumber(text, reading) || !take(text, "] Raw Data [ "))
        return false;
    if (state < 0 || state > kMaxState || frameStatus < 0 || frameStatus > kMaxFrameStatus)
        return false;
    // State 5 with frame status 1 gives 5 | 16 = 0x15.
    poll.status = static_cast<uint8_t>(state | (frameStatus << 4));
    // Each byte must be followed by a space, so "1A 07 ]" gives two elements and a bracket at once
    // gives none. A 65th element fails the row.
    while (!take(text, "]")) {
        uint8_t element = 0;
        if (poll.elements.size() == kMaxElements || !takeHexByte(text, element) || !take(text, " "))
            return false;
        poll.elements.push_back(element);
    }
    return text.empty();
}

// "T5Erg::PollThread->Error (-3): NAME TEXT"
bool failedPoll(std::string_view event, RecordedPoll &poll)
{
    int value = 0;
    if (!take(event, kErrorEvent) || !takeNumber(event, value) || !take(event, "): "))
        return false;
    // Accepts a 16-bit code written either signed or unsigned. Zero is refused because an error of
    // 0 marks a poll that was answered.
    if (value < -32768 || value > 65535 || value == 0)
        return false;
    // A negative code wraps to its unsigned 16-bit form: -3 becomes 65533.
    poll.error = static_cast<uint16_t>(value);
    const std::size_t afterName = event.find(' ');
    // The event now starts at the name, so the text begins after the first space; a name alone
    // leaves the text empty.
    poll.errorText = afterName == std::string_view::npos ? "" : event.substr(afterName + 1);
    return true;
}

bool identityText(
    std::string_view rawData, std::string_view prefix, std::optional<std::string> &text)
{
    if (rawData.substr(0, prefix.size()) != prefix)
        return false;
    // Copied, since the session outlives the views into the log. If the log repeats an identity
    // row, the last one stays.
    text = std::string(rawData.substr(prefix.size()));
    return true;
}

std::string lineError(std::size_t index, const std::string &what)
{
    // Indexes count from 0, the lines in messages from 1.
    return "line " + std::to_string(index + 1) + ": " + what;
}

} // namespace

std::optional<RecordedSession> parseRecordedSession(const std::string &text, std::string &error)
{
    const std::vector<std::string_view> lines = splitLines(text);
    if (lines.empty() || lines[0] != kFirstLine) {
        error = lineError(0, "not a Powerhold debug log: it does not start with <HTML>");
        return std::nullopt;
    }
    std::size_t at = 1;
    while (at < lines.size() && lines[at] != kHeadEnd)
        ++at;
    // Also true when the search above ran off the end. The line reported is then held to the last
    // one, as at + 1 would lie past it.
    if (at + 1 >= lines.size() || !lines[at + 1].empty()) {
        error = lineError(
            std::min(at + 1, lines.size() - 1), "the log's table head does not end here");
        return std::nullopt;
    }
    // Steps over the end of the head and the empty line after it, to the first row.
    at += 2;

    RecordedSession session;
    // Below every time of day, so the first row is never taken for one past midnight.
    int64_t lastTime = -1;
    int64_t dayOffset = 0;
    for (; at < lines.size(); at += kRowLines) {
        const auto rowError = [&](std::size_t offset, const std::string &what) {
            error = lineError(at + offset, what);
            return std::nullopt;
        };
        // A log whose writer stopped in the middle of a row (a full disk, a killed program)
        // still plays up to that row.
        if (lines.size() - at < kRowLines) {
            // Even a row that lacks just its closing empty line counts as cut and is left out.
            session.cutAtLine = static_cast<int>(at + 1);
            break;
        }
        std::string_view time;
        std::string_view state;
        std::string_view event;
        std::string_view rawData;
        if (lines[at] != kRowStart)
            return rowError(0, "expected the start of a row, found " + quotedExcerpt(lines[at]));
        if (!cell(lines[at + 1], time))
            return rowError(1, "expected the time cell, found " + quotedExcerpt(lines[at + 1]));
        // The state cell is checked for its form only; the poll's state comes from the raw data.
        if (!cell(lines[at + 2], state) || !cell(lines[at + 3], event)
            || !cell(lines[at + 4], rawData)) {
            return rowError(2, "expected the state, event and raw data cells");
        }
        if (lines[at + 5] != kRowEnd)
            return rowError(
                5, "expected the end of the row, found " + quotedExcerpt(lines[at + 5]));
        if (!lines[at + 6].empty())
            return rowError(
                6, "expected an empty line after the row, found " + quotedExcerpt(lines[at + 6]));

        int64_t timeOfDayMs = 0;
        if (!timeOfDay(time, timeOfDayMs))
            return rowError(
                1, "the time " + quotedExcerpt(time) + " is not a time of day H:M:S.ms");
        // Rows are written in time order: a time earlier than the last one is past midnight.
        if (timeOfDayMs + dayOffset < lastTime)
            dayOffset += kDayMilliseconds;
        // After 23:59:59.900 (86399900), a row at 0:00:00.100 gets a day added and becomes
        // 86400100. The offset stays for the rows that follow, so times never run backwards.
        lastTime = timeOfDayMs + dayOffset;

        RecordedPoll poll;
        poll.line = static_cast<int>(at + 1);
        poll.milliseconds = lastTime;
        // A failed poll is known by the start of its event, which goes on with the code and text;
        // the other events must match whole. A row with some other event is skipped, though its
        // form was checked and its time counted.
        if (event == kReplyEvent) {
            if (!replyText(rawData, poll))
                return rowError(
                    4, "the reply " + quotedExcerpt(rawData) + " is not in the poll row's form");
            session.polls.push_back(std::move(poll));
        } else if (event.substr(0, kErrorEvent.size()) == kErrorEvent) {
            if (!failedPoll(event, poll))
                return rowError(
                    3, "the failed poll " + quotedExcerpt(event) + " has no error code");
            session.polls.push_back(std::move(poll));
        } else if (event == kFirmwareEvent) {
            if (!identityText(rawData, "FW: ", session.firmware))
                return rowError(4, "expected \"FW: \" before the firmware version");
        } else if (event == kHardwareEvent) {
            if (!identityText(rawData, "HW: ", session.hardware))
                return rowError(4, "expected \"HW: \" before the hardware version");
        } else if (event == kSerialEvent) {
            if (!identityText(rawData, "SN: ", session.serialNumber))
                return rowError(4, "expected \"SN: \" before the serial number");
        }
    }

    // Failed polls alone do not make a session: at least one poll must have been answered.
    bool anyReply = false;
    for (const RecordedPoll &poll : session.polls)
        anyReply = anyReply || poll.error == 0;
    // Tested before the general case, so that the message points to the cut as well as to the
    // missing reply.
    if (!anyReply && session.cutAtLine != 0) {
        // cutAtLine counts from 1 and lineError() adds one itself, hence the subtraction.
        error = lineError(static_cast<std::size_t>(session.cutAtLine - 1),
            "the last row is cut short, and no row before it holds a poll reply");
        return std::nullopt;
    }
    if (!anyReply) {
        error = lineError(lines.size() - 1, "no \"RX from KV:\" row: the log holds no poll reply");
        return std::nullopt;
    }
    return session;
}
