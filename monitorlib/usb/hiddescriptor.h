// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDDESCRIPTOR_H
#define HIDDESCRIPTOR_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// What a HID report descriptor declares, as far as telling a rowing monitor from any other HID
// device needs: the usage pages, and the size of each numbered report.
struct HidDescriptorSummary
{
    bool wellFormed = false; // every item lies whole within the descriptor
    bool vendorPage = false; // a usage page from 0xFF00 to 0xFFFF
    std::map<uint8_t, std::size_t> inputBytes; // report ID -> bytes after the ID
    std::map<uint8_t, std::size_t> outputBytes;
};

HidDescriptorSummary summariseHidDescriptor(const uint8_t *bytes, std::size_t size);

// A monitor declares a vendor-defined usage page and exactly the output reports of
// kMonitorReports. Nothing else is ever written to.
bool isMonitorDescriptor(const std::vector<uint8_t> &descriptor);

#endif // HIDDESCRIPTOR_H
