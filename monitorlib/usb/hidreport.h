// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDREPORT_H
#define HIDREPORT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// CSAFE frames carried in HID reports, as a monitor on USB takes and gives them. The host sends
// an output report: its ID, then the frame exactly as on a serial line, then zero padding to the
// report's size. The monitor answers in an input report of any ID whose payload holds a frame
// and padding. Plain functions without I/O: the USB link, the test monitors and the fuzz
// targets share them.
struct HidReportKind
{
    uint8_t id = 0;
    std::size_t size = 0; // bytes after the ID

    bool operator==(const HidReportKind &other) const
    {
        return id == other.id && size == other.size;
    }
};

// The output reports a monitor offers, smallest first.
constexpr HidReportKind kMonitorReports[] = { { 0x01, 20 }, { 0x04, 62 }, { 0x02, 120 } };
constexpr std::size_t kLargestMonitorReport = 120;

// The smallest report that holds a frame of this many bytes; nothing when none does.
std::optional<HidReportKind> hidReportFor(std::size_t frameBytes);
// The output report that carries frame; nothing when the frame is too long for any.
std::optional<std::vector<uint8_t>> encodeHidReport(const std::vector<uint8_t> &frame);
// The monitor's side: bytes to send back, in as many input reports as they need, each the
// smallest that holds its part.
std::vector<std::vector<uint8_t>> encodeHidInputReports(const std::vector<uint8_t> &bytes);
// The monitor's side, as a monitor answers: each CSAFE frame in bytes in input reports of its
// own; bytes that form no whole frame go as they are.
std::vector<std::vector<uint8_t>> encodeHidAnswerReports(const std::vector<uint8_t> &bytes);

// Appends the frame bytes of one input report (ID first) to received: the payload up to and
// including its last stop flag, so the padding stays out; the whole payload when it holds no
// stop flag, as the frame then goes on in the next report; nothing from a payload of padding
// alone.
void appendHidReportFrameBytes(
    const uint8_t *report, std::size_t size, std::vector<uint8_t> &received);

// The monitor's side: takes the first whole output report off the front of a byte stream into
// report (ID first). Bytes that start no known report are dropped. False when the stream holds
// no whole report yet.
bool takeHidOutputReport(std::vector<uint8_t> &stream, std::vector<uint8_t> &report);

#endif // HIDREPORT_H
