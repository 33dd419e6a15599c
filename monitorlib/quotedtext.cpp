// SPDX-License-Identifier: GPL-3.0-or-later
#include "quotedtext.h"

#include <cstdio>

namespace {
// Limits the text between the quotes; the quotes and the "..." come on top.
constexpr std::size_t kShownCharacters = 80;
}

std::string quotedExcerpt(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        char piece[5] = { c, '\0' };
        if (byte < 0x20 || byte > 0x7E)
            std::snprintf(piece, sizeof piece, "\\x%02X", byte);
        const std::string_view next(piece);
        // Tested before the piece is added, so an escape is never split: 78 characters and a
        // four-character \x1B would make 82.
        if (shown.size() + next.size() > kShownCharacters)
            return "\"" + shown + "...\"";
        shown += next;
    }
    return "\"" + shown + "\"";
}
