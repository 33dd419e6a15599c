// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CSAFEFRAME_H
#define CSAFEFRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

// CSAFE framing on a serial line: a start flag, the contents, their checksum (XOR of the
// contents) and a stop flag. Flag values inside the contents or the checksum travel as the
// stuffing flag followed by 0 to 3. An extended frame carries a destination and a source address
// before the contents. Plain functions without I/O: the serial link, the emulator and the tests
// share them.
constexpr uint8_t kCsafeExtendedStartFlag = 0xF0;
constexpr uint8_t kCsafeStartFlag = 0xF1;
constexpr uint8_t kCsafeStopFlag = 0xF2;
constexpr uint8_t kCsafeStuffFlag = 0xF3;

// The longest frame waited for, both flags included: far more than a reply of 64 elements
// with every byte stuffed, so that a longer reply is still read whole and then refused.
constexpr std::size_t kCsafeMaxFrameBytes = 512;

enum class CsafeFrameError {
    None,
    NoStartFlag, // the first byte is not a start flag
    NoStopFlag, // the last byte is not the stop flag
    FlagInside, // an unstuffed flag between the start and the stop flag
    EscapeAtEnd, // the stuffing flag with nothing after it
    BadEscape, // the stuffing flag followed by a value above 3
    Empty, // no checksum (or, in an extended frame, no addresses)
    BadChecksum,
    TooLong, // more than kCsafeMaxFrameBytes
};

struct CsafeFrame
{
    std::vector<uint8_t> contents;
    bool extended = false;
    uint8_t destination = 0; // extended frames only
    uint8_t source = 0;
};

uint8_t csafeChecksum(const std::vector<uint8_t> &contents);
std::vector<uint8_t> stuffCsafeBytes(const std::vector<uint8_t> &bytes);
// Undoes stuffCsafeBytes; leaves out untouched on an error.
CsafeFrameError unstuffCsafeBytes(
    const uint8_t *bytes, std::size_t size, std::vector<uint8_t> &out);

std::vector<uint8_t> encodeCsafeFrame(const std::vector<uint8_t> &contents);
std::vector<uint8_t> encodeCsafeExtendedFrame(
    uint8_t destination, uint8_t source, const std::vector<uint8_t> &contents);

// Decodes one frame, from its start flag to its stop flag, both included.
CsafeFrameError decodeCsafeFrame(const uint8_t *bytes, std::size_t size, CsafeFrame &frame);

// What the front of a received byte stream holds, and how many bytes of it that piece takes.
enum class CsafePieceKind {
    Incomplete, // nothing yet, or a frame whose stop flag has not arrived (size 0)
    Frame, // a start flag up to and including the next stop flag
    Noise, // bytes before the next start flag that belong to no frame
    Unterminated, // a frame cut short by the start flag of another
    TooLong, // kCsafeMaxFrameBytes bytes without a stop flag
};

struct CsafePiece
{
    CsafePieceKind kind = CsafePieceKind::Incomplete;
    std::size_t size = 0;
};

// Take the piece's bytes off the front and call again for the next one.
CsafePiece nextCsafePiece(const uint8_t *bytes, std::size_t size);

// A short English phrase for an error, for log texts.
const char *csafeFrameErrorText(CsafeFrameError error);

#endif // CSAFEFRAME_H
