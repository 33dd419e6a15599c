// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORERROR_H
#define MONITORERROR_H

#include <QString>

#include <cstdint>

// A log text for a monitor library error: format takes the code as a signed 16-bit number, then
// the code's name and description as the library gives them, e.g. "Error (%d): %s %s".
QString monitorErrorRow(const char *format, uint16_t code);

#endif // MONITORERROR_H
