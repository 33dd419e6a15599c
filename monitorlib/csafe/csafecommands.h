// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CSAFECOMMANDS_H
#define CSAFECOMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What goes inside CSAFE frames: commands in a request, and the status byte with one block per
// command in a reply. Commands from 0x80 up are short (the id alone); below 0x80 they are long
// (id, byte count, data). A reply block always has id, byte count and data.
constexpr uint8_t kCsafeGetStatus = 0x80;
constexpr uint8_t kCsafeGetVersion = 0x91;
constexpr uint8_t kCsafeGetSerial = 0x94;
constexpr uint8_t kCsafeFirstShortCommand = 0x80;

// Status byte: machine state in bits 0 to 3, the previous frame's status in bits 4 and 5, the
// frame toggle in bit 7.
constexpr uint8_t kCsafeStateMask = 0x0F;
constexpr int kCsafePreviousFrameShift = 4;
enum class CsafeFrameStatus : uint8_t { Ok = 0, Reject = 1, Bad = 2, NotReady = 3 };

struct CsafeBlock
{
    uint8_t id = 0;
    std::vector<uint8_t> data;

    bool operator==(const CsafeBlock &other) const { return id == other.id && data == other.data; }
};

// A request's commands; nothing when a long command's data runs past the end.
std::optional<std::vector<CsafeBlock>> splitCsafeCommands(const std::vector<uint8_t> &contents);
// A reply's blocks after its status byte; nothing when a block runs past the end.
std::optional<std::vector<CsafeBlock>> splitCsafeReplyBlocks(const std::vector<uint8_t> &data);
// Appends a reply block: id, byte count, data.
void appendCsafeBlock(std::vector<uint8_t> &reply, uint8_t id, const std::vector<uint8_t> &data);

// The identity a GetVersion block gives: manufacturer, CID, model, then version and release of
// one byte each (5 bytes) or two bytes each, least significant first (7 bytes).
struct CsafeVersion
{
    unsigned manufacturer = 0;
    unsigned cid = 0;
    unsigned model = 0;
    unsigned version = 0;
    unsigned release = 0;
};
std::optional<CsafeVersion> parseCsafeVersion(const std::vector<uint8_t> &data);
std::string csafeFirmwareText(const CsafeVersion &version);
std::string csafeHardwareText(const CsafeVersion &version);
// GetSerial's ASCII digits, with anything unprintable shown as '?'.
std::string csafeSerialText(const std::vector<uint8_t> &data);

#endif // CSAFECOMMANDS_H
