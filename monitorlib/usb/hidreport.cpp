// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidreport.h"

#include "monitorlib/csafe/csafeframe.h"

#include <algorithm>

namespace {

// Converts between CSAFE bytes and fixed-size HID reports, with the kMonitorReports table deciding
// the sizes. The encoders pick a report kind and let padded lay it out. In the other direction,
// one function strips the padding from an input report and another cuts whole output reports off a
// stream that the caller keeps between calls.
const HidReportKind *reportWithId(uint8_t id)
{
    for (const HidReportKind &kind : kMonitorReports) {
        if (kind.id == id)
            return &kind;
    }
    return nullptr;
}

// size must not exceed kind.size, or the copy runs past the vector. Five bytes in report 0x01 give
// 21: the ID, the five, then 15 zeros.
std::vector<uint8_t> padded(const HidReportKind &kind, const uint8_t *bytes, std::size_t size)
{
    std::vector<uint8_t> report(1 + kind.size, 0);
    report[0] = kind.id;
    std::copy(bytes, bytes + size, report.begin() + 1);
    return report;
}

} // namespace

std::optional<HidReportKind> hidReportFor(std::size_t frameBytes)
{
    // Taking the first fit relies on the table running smallest first: 20 bytes get 0x01, 21 get
    // 0x04, 121 get nothing.
    for (const HidReportKind &kind : kMonitorReports) {
        if (frameBytes <= kind.size)
            return kind;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> encodeHidReport(const std::vector<uint8_t> &frame)
{
    const std::optional<HidReportKind> kind = hidReportFor(frame.size());
    if (!kind)
        return std::nullopt;
    return padded(*kind, frame.data(), frame.size());
}

std::vector<std::vector<uint8_t>> encodeHidInputReports(const std::vector<uint8_t> &bytes)
{
    std::vector<std::vector<uint8_t>> reports;
    for (std::size_t at = 0; at < bytes.size(); at += kLargestMonitorReport) {
        const std::size_t part = std::min(kLargestMonitorReport, bytes.size() - at);
        // part never exceeds the table's largest size, so the dereference holds. 150 bytes go out
        // as 120 in 0x02 and 30 in 0x04.
        reports.push_back(padded(*hidReportFor(part), bytes.data() + at, part));
    }
    return reports;
}

std::vector<std::vector<uint8_t>> encodeHidAnswerReports(const std::vector<uint8_t> &bytes)
{
    std::vector<std::vector<uint8_t>> reports;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const CsafePiece piece = nextCsafePiece(bytes.data() + at, bytes.size() - at);
        // An incomplete piece takes all that is left, which ends the loop.
        const std::size_t size
            = piece.kind == CsafePieceKind::Incomplete ? bytes.size() - at : piece.size;
        for (std::vector<uint8_t> &report : encodeHidInputReports(
                 std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + size)))
            reports.push_back(std::move(report));
        at += size;
    }
    return reports;
}

void appendHidReportFrameBytes(
    const uint8_t *report, std::size_t size, std::vector<uint8_t> &received)
{
    if (size < 2)
        return;
    const uint8_t *payload = report + 1;
    const uint8_t *end = report + size;
    const auto lastStop = std::find(
        std::make_reverse_iterator(end), std::make_reverse_iterator(payload), kCsafeStopFlag);
    // base() lies one past the stop flag found, so the flag is kept; it equals payload when there
    // is none.
    if (lastStop.base() != payload)
        end = lastStop.base();
    else if (std::all_of(payload, end, [](uint8_t byte) { return byte == 0; }))
        return; // padding alone
    received.insert(received.end(), payload, end);
}

bool takeHidOutputReport(std::vector<uint8_t> &stream, std::vector<uint8_t> &report)
{
    while (!stream.empty()) {
        const HidReportKind *kind = reportWithId(stream.front());
        if (!kind) {
            stream.erase(stream.begin());
            continue;
        }
        // A partial report stays in the stream for a later call: ID 0x01 waits for 21 bytes.
        if (stream.size() < 1 + kind->size)
            return false;
        const auto end = stream.begin() + static_cast<std::ptrdiff_t>(1 + kind->size);
        report.assign(stream.begin(), end);
        stream.erase(stream.begin(), end);
        return true;
    }
    return false;
}
