// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the input as a HID report descriptor, as every HID device on the machine gives one (a
// keyboard, a mouse, anything plugged in): summarises it the way discovery does, and checks that
// the summary holds together and that a monitor is taken only for what a monitor declares.
#include "monitorlib/usb/hiddescriptor.h"
#include "monitorlib/usb/hidreport.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The parser caps each report at 2^20 bits, so that hostile sums stay small.
constexpr std::size_t kMostReportBytes = (std::size_t(1) << 20) / 8;

void checkSizes(const std::map<uint8_t, std::size_t> &reports)
{
    for (const auto &[id, bytes] : reports) {
        if (bytes > kMostReportBytes)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const HidDescriptorSummary summary = summariseHidDescriptor(data, size);
    // Sizes are summed only over a walk that stays within the bytes.
    checkSizes(summary.inputBytes);
    checkSizes(summary.outputBytes);

    const HidDescriptorSummary again = summariseHidDescriptor(data, size);
    if (again.wellFormed != summary.wellFormed || again.vendorPage != summary.vendorPage
        || again.inputBytes != summary.inputBytes || again.outputBytes != summary.outputBytes)
        std::abort();

    const std::vector<uint8_t> descriptor(data, data + size);
    if (isMonitorDescriptor(descriptor)) {
        // Nothing else is ever written to: a monitor declares a vendor page and exactly the
        // output reports of kMonitorReports.
        if (!summary.wellFormed || !summary.vendorPage
            || summary.outputBytes.size() != std::size(kMonitorReports))
            std::abort();
        for (const HidReportKind &kind : kMonitorReports) {
            const auto report = summary.outputBytes.find(kind.id);
            if (report == summary.outputBytes.end() || report->second != kind.size)
                std::abort();
        }
    }
    return 0;
}
