// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef OFFSCREENPLATFORM_H
#define OFFSCREENPLATFORM_H

// Unless QT_QPA_PLATFORM says otherwise, has Qt draw without a display, on one 1920 x 1080
// screen. Call before the application object is made.
void useOffscreenPlatform();

#endif // OFFSCREENPLATFORM_H
