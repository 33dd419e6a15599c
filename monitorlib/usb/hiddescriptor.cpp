// SPDX-License-Identifier: GPL-3.0-or-later
#include "hiddescriptor.h"

#include "hidreport.h"

#include <algorithm>

namespace {

// Item types and tags of the short items that matter here.
enum ItemType : uint8_t { Main = 0, Global = 1, Local = 2 };
constexpr uint8_t kInputTag = 0x8;
constexpr uint8_t kOutputTag = 0x9;
constexpr uint8_t kUsagePageTag = 0x0;
constexpr uint8_t kReportSizeTag = 0x7;
constexpr uint8_t kReportIdTag = 0x8;
constexpr uint8_t kReportCountTag = 0x9;
constexpr uint8_t kPushTag = 0xA;
constexpr uint8_t kPopTag = 0xB;
constexpr uint8_t kUsageTag = 0x0;
// Tested against the whole prefix byte, before the prefix is split into size, type and tag.
constexpr uint8_t kLongItem = 0xFE;

constexpr uint32_t kFirstVendorPage = 0xFF00;
constexpr uint32_t kLastVendorPage = 0xFFFF;
// No real report comes near this; it keeps the sums of hostile descriptors small.
constexpr uint64_t kMostBits = 1u << 20;

// The global items that a Push saves and a Pop restores. The usage page is not among them, because
// one vendor page seen anywhere is enough for the summary.
struct GlobalState
{
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

bool isVendorPage(uint32_t page)
{
    return page >= kFirstVendorPage && page <= kLastVendorPage;
}

// Puts the bytes together with the lowest first, so 00 FF gives 0xFF00. An item without data gives
// 0.
uint32_t itemValue(const uint8_t *data, std::size_t size)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}

} // namespace

// Walks the items from front to back, keeping the current global state and adding up bits per
// report ID at each Input or Output item. Any early return leaves wellFormed false and the byte
// maps empty, though vendorPage may already be set, so callers have to look at wellFormed first.
HidDescriptorSummary summariseHidDescriptor(const uint8_t *bytes, std::size_t size)
{
    HidDescriptorSummary summary;
    std::map<uint8_t, uint64_t> inputBits;
    std::map<uint8_t, uint64_t> outputBits;
    GlobalState state;
    std::vector<GlobalState> stack;
    std::size_t at = 0;
    while (at < size) {
        const uint8_t prefix = bytes[at];
        if (prefix == kLongItem) {
            if (at + 1 >= size)
                return summary;
            // A long item has three bytes before its data: the prefix, the data size and a tag. A
            // size byte of 5 therefore moves on by 8.
            at += 3 + bytes[at + 1];
            continue;
        }
        // The two low bits give the data size, with 3 standing for 4 bytes.
        const std::size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + 1 + dataSize > size)
            return summary;
        const uint32_t value = itemValue(bytes + at + 1, dataSize);
        // Prefix 0x95, for example, splits into tag 9, type 1 (Global) and one data byte, which is
        // a report count.
        const auto type = static_cast<uint8_t>((prefix >> 2) & 3);
        const auto tag = static_cast<uint8_t>(prefix >> 4);
        at += 1 + dataSize;

        if (type == Global) {
            switch (tag) {
            case kUsagePageTag:
                summary.vendorPage = summary.vendorPage || isVendorPage(value);
                break;
            case kReportSizeTag:
                state.reportSize = value;
                break;
            case kReportIdTag:
                state.reportId = static_cast<uint8_t>(value);
                break;
            case kReportCountTag:
                state.reportCount = value;
                break;
            case kPushTag:
                stack.push_back(state);
                break;
            case kPopTag:
                // A Pop without a matching Push is ignored and leaves the state as it is.
                if (!stack.empty()) {
                    state = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        } else if (type == Local && tag == kUsageTag && dataSize == 4) {
            // An extended usage names its page in the upper half.
            summary.vendorPage = summary.vendorPage || isVendorPage(value >> 16);
        } else if (type == Main && (tag == kInputTag || tag == kOutputTag)) {
            // Fields of one report can be spread over several items, so bits are summed per ID.
            // Items before any report ID count under ID 0. Looking up the ID also creates its
            // entry, so a report of 0 bits is still listed.
            uint64_t &bits = (tag == kInputTag ? inputBits : outputBits)[state.reportId];
            // Widened to 64 bits before multiplying, since two 32-bit values can overflow a 32-bit
            // product.
            const uint64_t added = std::min<uint64_t>(
                static_cast<uint64_t>(state.reportSize) * state.reportCount, kMostBits);
            bits = std::min(bits + added, kMostBits);
        }
    }
    if (at != size)
        return summary; // a long item ran past the end
    summary.wellFormed = true;
    // Rounds up to whole bytes: 9 bits take 2 bytes.
    for (const auto &[id, bits] : inputBits)
        summary.inputBytes[id] = static_cast<std::size_t>((bits + 7) / 8);
    for (const auto &[id, bits] : outputBits)
        summary.outputBytes[id] = static_cast<std::size_t>((bits + 7) / 8);
    return summary;
}

bool isMonitorDescriptor(const std::vector<uint8_t> &descriptor)
{
    const HidDescriptorSummary summary
        = summariseHidDescriptor(descriptor.data(), descriptor.size());
    if (!summary.wellFormed || !summary.vendorPage)
        return false;
    std::map<uint8_t, std::size_t> wanted;
    for (const HidReportKind &kind : kMonitorReports)
        wanted[kind.id] = kind.size;
    // The maps must match exactly: a missing report, an extra one or one of another size each
    // rules the device out. Input reports are not compared.
    return summary.outputBytes == wanted;
}
