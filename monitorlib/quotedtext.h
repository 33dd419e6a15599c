// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef QUOTEDTEXT_H
#define QUOTEDTEXT_H

#include <string>
#include <string_view>

// A piece of a file quoted in an error message, between double quotes: at most about 80
// characters, printable ASCII as it is and any other byte as \xNN, with "..." where it is cut.
// A line of any length or content then gives one short, readable line on a terminal.
std::string quotedExcerpt(std::string_view text);

#endif // QUOTEDTEXT_H
