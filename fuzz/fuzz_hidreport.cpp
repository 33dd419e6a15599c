// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the input as input reports from a monitor on USB, each led by a byte that gives its
// length: reads a reply out of them the way the USB link does, and what the monitor's side reads
// out of the same bytes as a stream of output reports. Also checks report descriptors.
#include "monitorlib/csafe/csafereply.h"
#include "monitorlib/usb/hiddescriptor.h"
#include "monitorlib/usb/hidreport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    for (const bool statusOnlyAnswers : { false, true }) {
        std::vector<uint8_t> received;
        CsafeReplyScan scan;
        std::size_t at = 0;
        while (at < size && scan.state == CsafeReplyScan::State::Waiting) {
            const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
            const std::size_t before = received.size();
            appendHidReportFrameBytes(data + at + 1, length, received);
            // Never more than the payload, never the ID.
            if (received.size() - before > (length > 0 ? length - 1 : 0))
                std::abort();
            scanCsafeReply(received, statusOnlyAnswers, scan);
            at += 1 + length;
        }
        if ((scan.state == CsafeReplyScan::State::Reply) == scan.contents.empty())
            std::abort();
    }

    std::vector<uint8_t> stream(data, data + size);
    std::vector<uint8_t> report;
    while (takeHidOutputReport(stream, report)) {
        if (!hidReportFor(report.size() - 1) || hidReportFor(report.size() - 1)->id != report[0])
            std::abort();
    }

    const std::vector<std::vector<uint8_t>> reports
        = encodeHidInputReports(std::vector<uint8_t>(data, data + size));
    std::size_t carried = 0;
    for (const std::vector<uint8_t> &input : reports)
        carried += input.size() - 1;
    if (carried < size || carried - size >= kLargestMonitorReport)
        std::abort();

    static_cast<void>(isMonitorDescriptor(std::vector<uint8_t>(data, data + size)));
    return 0;
}
