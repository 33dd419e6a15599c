// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDDESCRIPTORS_H
#define HIDDESCRIPTORS_H

// HID report descriptors, as hex, of the devices the USB tests attach.

// A rowing monitor: a vendor-defined page, and reports 0x01 (20 bytes), 0x04 (62) and 0x02 (120)
// both ways.
constexpr const char *kMonitorDescriptorHex = "0600FF0901A101150026FF007508"
                                              "850195140901810209019102"
                                              "8504953E0901810209019102"
                                              "850295780901810209019102"
                                              "C0";

// A boot keyboard: generic desktop page, unnumbered reports, one output report for its lights.
constexpr const char *kKeyboardDescriptorHex
    = "05010906A101050719E029E7150025017501950881029501750881019505750105081901290591029501"
      "750391019506750815002565050719002965810"
      "0C0";

#endif // HIDDESCRIPTORS_H
