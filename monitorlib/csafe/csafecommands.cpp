// SPDX-License-Identifier: GPL-3.0-or-later
#include "csafecommands.h"

namespace {

// Three identity bytes, then version and release: 3 + 2 × 1 = 5 bytes, or 3 + 2 × 2 = 7.
constexpr std::size_t kShortVersionBytes = 5;
constexpr std::size_t kLongVersionBytes = 7;

// Splits id/count/data blocks; short ids carry no count when shortIdsAlone is set.
std::optional<std::vector<CsafeBlock>> splitBlocks(
    const std::vector<uint8_t> &bytes, bool shortIdsAlone)
{
    std::vector<CsafeBlock> blocks;
    std::size_t at = 0;
    while (at < bytes.size()) {
        CsafeBlock block;
        block.id = bytes[at++];
        // With shortIdsAlone set, 0x91 ends its block at once, while 0x20 must be followed by a
        // count. In a reply 0x91 has a count too, so the caller has to say which kind it holds.
        if (!(shortIdsAlone && block.id >= kCsafeFirstShortCommand)) {
            if (at == bytes.size())
                return std::nullopt;
            const std::size_t count = bytes[at++];
            // Compared with what is left, since at never passes the size and the subtraction can't
            // wrap. A count equal to the rest is fine, and so is 0, which leaves the data empty.
            if (count > bytes.size() - at)
                return std::nullopt;
            block.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
            at += count;
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

} // namespace

std::optional<std::vector<CsafeBlock>> splitCsafeCommands(const std::vector<uint8_t> &contents)
{
    return splitBlocks(contents, true);
}

std::optional<std::vector<CsafeBlock>> splitCsafeReplyBlocks(const std::vector<uint8_t> &data)
{
    return splitBlocks(data, false);
}

// The count is a single byte, so data may hold at most 255 bytes.
void appendCsafeBlock(std::vector<uint8_t> &reply, uint8_t id, const std::vector<uint8_t> &data)
{
    reply.push_back(id);
    reply.push_back(static_cast<uint8_t>(data.size()));
    reply.insert(reply.end(), data.begin(), data.end());
}

std::optional<CsafeVersion> parseCsafeVersion(const std::vector<uint8_t> &data)
{
    // Other lengths are refused, which makes the fixed indexes below valid.
    if (data.size() != kShortVersionBytes && data.size() != kLongVersionBytes)
        return std::nullopt;
    CsafeVersion version { data[0], data[1], data[2], data[3], 0 };
    if (data.size() == kShortVersionBytes) {
        version.release = data[4];
    } else {
        // Replaces the one-byte version set above, which was only the low half: 0x2C 0x01 reads as
        // 300.
        version.version = data[3] | (data[4] << 8);
        version.release = data[5] | (data[6] << 8);
    }
    return version;
}

std::string csafeFirmwareText(const CsafeVersion &version)
{
    return std::to_string(version.version) + "." + std::to_string(version.release);
}

std::string csafeHardwareText(const CsafeVersion &version)
{
    return "Manufacturer " + std::to_string(version.manufacturer) + ", CID "
        + std::to_string(version.cid) + ", Model " + std::to_string(version.model);
}

std::string csafeSerialText(const std::vector<uint8_t> &data)
{
    std::string text;
    // One character for each byte, so the text keeps the length of the data and a bad byte shows
    // in its place.
    for (const uint8_t byte : data)
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    return text;
}
