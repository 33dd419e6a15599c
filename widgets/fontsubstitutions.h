// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FONTSUBSTITUTIONS_H
#define FONTSUBSTITUTIONS_H

// The windows ask for "Impact" and "Arial", which Linux machines rarely have. Registers
// substitutes that Debian ships, so that fontconfig does not fall back to whatever face it
// finds first (on some machines a dingbat font that turns every digit into a symbol).
void registerFontSubstitutions();

#endif // FONTSUBSTITUTIONS_H
