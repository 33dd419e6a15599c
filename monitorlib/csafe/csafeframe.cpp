// SPDX-License-Identifier: GPL-3.0-or-later
#include "csafeframe.h"

namespace {

bool isStartFlag(uint8_t byte)
{
    return byte == kCsafeStartFlag || byte == kCsafeExtendedStartFlag;
}

// A range test, which relies on the four flag values being consecutive, from the extended start
// flag up to the stuffing flag.
bool isFlag(uint8_t byte)
{
    return byte >= kCsafeExtendedStartFlag && byte <= kCsafeStuffFlag;
}

// A flag value becomes the stuffing flag and its offset from the lowest flag: 0xF2 goes out as
// 0xF3 0x02. The offset is 0 to 3, so it is never a flag itself.
void appendStuffed(std::vector<uint8_t> &out, uint8_t byte)
{
    if (isFlag(byte)) {
        out.push_back(kCsafeStuffFlag);
        out.push_back(static_cast<uint8_t>(byte - kCsafeExtendedStartFlag));
    } else {
        out.push_back(byte);
    }
}

// Only the body is stuffed. The flags around it go out bare, which lets a reader find the frame's
// ends without decoding anything.
std::vector<uint8_t> frameAround(uint8_t startFlag, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> frame { startFlag };
    for (const uint8_t byte : body)
        appendStuffed(frame, byte);
    frame.push_back(kCsafeStopFlag);
    return frame;
}

} // namespace

// Exclusive or of the plain bytes, taken before stuffing: 0x91 and 0x94 give 0x05. Empty contents
// give 0.
uint8_t csafeChecksum(const std::vector<uint8_t> &contents)
{
    uint8_t sum = 0;
    for (const uint8_t byte : contents)
        sum ^= byte;
    return sum;
}

std::vector<uint8_t> stuffCsafeBytes(const std::vector<uint8_t> &bytes)
{
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (const uint8_t byte : bytes)
        appendStuffed(out, byte);
    return out;
}

// Undoes appendStuffed(). The result is built aside, so out changes only when all the bytes were
// good.
CsafeFrameError unstuffCsafeBytes(const uint8_t *bytes, std::size_t size, std::vector<uint8_t> &out)
{
    std::vector<uint8_t> plain;
    plain.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != kCsafeStuffFlag) {
            if (isFlag(bytes[i]))
                return CsafeFrameError::FlagInside;
            plain.push_back(bytes[i]);
            continue;
        }
        if (i + 1 == size)
            return CsafeFrameError::EscapeAtEnd;
        // Steps past the offset byte here, so the loop doesn't take it for data. 0xF3 0x01 gives
        // 0xF1.
        const uint8_t offset = bytes[++i];
        if (offset > kCsafeStuffFlag - kCsafeExtendedStartFlag)
            return CsafeFrameError::BadEscape;
        plain.push_back(static_cast<uint8_t>(kCsafeExtendedStartFlag + offset));
    }
    out = std::move(plain);
    return CsafeFrameError::None;
}

std::vector<uint8_t> encodeCsafeFrame(const std::vector<uint8_t> &contents)
{
    std::vector<uint8_t> body = contents;
    // The checksum joins the body before stuffing, since it can come out as a flag value too.
    body.push_back(csafeChecksum(contents));
    return frameAround(kCsafeStartFlag, body);
}

std::vector<uint8_t> encodeCsafeExtendedFrame(
    uint8_t destination, uint8_t source, const std::vector<uint8_t> &contents)
{
    std::vector<uint8_t> body { destination, source };
    body.insert(body.end(), contents.begin(), contents.end());
    // The addresses are not part of the contents, so not of the checksum either.
    body.push_back(csafeChecksum(contents));
    return frameAround(kCsafeExtendedStartFlag, body);
}

// Checks from the outside in, and each check makes the next one's indexing valid. frame is written
// only after the last of them, so a failure leaves the caller's frame as it was.
CsafeFrameError decodeCsafeFrame(const uint8_t *bytes, std::size_t size, CsafeFrame &frame)
{
    if (size > kCsafeMaxFrameBytes)
        return CsafeFrameError::TooLong;
    if (size == 0 || !isStartFlag(bytes[0]))
        return CsafeFrameError::NoStartFlag;
    if (size < 2 || bytes[size - 1] != kCsafeStopFlag)
        return CsafeFrameError::NoStopFlag;

    std::vector<uint8_t> body;
    const CsafeFrameError error = unstuffCsafeBytes(bytes + 1, size - 2, body);
    if (error != CsafeFrameError::None)
        return error;

    const bool extended = bytes[0] == kCsafeExtendedStartFlag;
    const std::size_t header = extended ? 2 : 0;
    // Counts the checksum: a standard frame needs at least 1 plain byte and an extended one 3. A
    // frame with nothing but its addresses and a checksum of 0 is accepted with empty contents.
    if (body.size() < header + 1)
        return CsafeFrameError::Empty;
    std::vector<uint8_t> contents(
        body.begin() + static_cast<std::ptrdiff_t>(header), body.end() - 1);
    if (csafeChecksum(contents) != body.back())
        return CsafeFrameError::BadChecksum;

    frame.contents = std::move(contents);
    frame.extended = extended;
    frame.destination = extended ? body[0] : 0;
    frame.source = extended ? body[1] : 0;
    return CsafeFrameError::None;
}

// Looks at the raw bytes and decodes nothing: a Frame has its flags in place but may still fail
// decodeCsafeFrame(). The number returned is the length of the piece at the front, or 0 while more
// bytes are needed.
CsafePiece nextCsafePiece(const uint8_t *bytes, std::size_t size)
{
    if (size == 0)
        return { CsafePieceKind::Incomplete, 0 };
    if (!isStartFlag(bytes[0])) {
        // The first byte is known not to start a frame, so noise is at least one byte long and
        // ends just before the next start flag.
        std::size_t end = 1;
        while (end < size && !isStartFlag(bytes[end]))
            ++end;
        return { CsafePieceKind::Noise, end };
    }
    for (std::size_t i = 1; i < size; ++i) {
        // Tested before the byte is looked at, so a frame of exactly the maximum length still
        // passes, and a missing stop flag can't keep the result Incomplete for ever.
        if (i >= kCsafeMaxFrameBytes)
            return { CsafePieceKind::TooLong, kCsafeMaxFrameBytes };
        if (bytes[i] == kCsafeStopFlag)
            return { CsafePieceKind::Frame, i + 1 };
        // The piece ends before this flag, which leaves it at the front as the start of the next
        // frame.
        if (isStartFlag(bytes[i]))
            return { CsafePieceKind::Unterminated, i };
    }
    return { CsafePieceKind::Incomplete, 0 };
}

const char *csafeFrameErrorText(CsafeFrameError error)
{
    switch (error) {
    case CsafeFrameError::None:
        return "no error";
    case CsafeFrameError::NoStartFlag:
        return "no start flag";
    case CsafeFrameError::NoStopFlag:
        return "no stop flag";
    case CsafeFrameError::FlagInside:
        return "a flag byte inside the frame";
    case CsafeFrameError::EscapeAtEnd:
        return "a stuffing flag at the end of the frame";
    case CsafeFrameError::BadEscape:
        return "a stuffing flag followed by a value above 3";
    case CsafeFrameError::Empty:
        return "a frame too short to hold its checksum";
    case CsafeFrameError::BadChecksum:
        return "a checksum that does not match the contents";
    case CsafeFrameError::TooLong:
        return "a frame longer than the longest reply";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new error lacks its text.
    return "an unknown frame error";
}
