// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorerror.h"

#include "monitorapi.h"

namespace {

constexpr uint16_t kTextSize = 256;

} // namespace

QString monitorErrorRow(const char *format, uint16_t code)
{
    // Both buffers start zeroed, so a lookup that writes nothing leaves an empty text in the row.
    char name[kTextSize] = {};
    char text[kTextSize] = {};
    tkcmdsetDDI_get_error_name(code, name, kTextSize);
    tkcmdsetDDI_get_error_text(code, text, kTextSize);
    name[kTextSize - 1] = '\0';
    text[kTextSize - 1] = '\0';
    // The inner cast makes codes from 0x8000 up negative: 0xFFFF prints as -1.
    return QString::asprintf(format, static_cast<int>(static_cast<int16_t>(code)), name, text);
}
