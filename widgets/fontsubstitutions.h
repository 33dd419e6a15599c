// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FONTSUBSTITUTIONS_H
#define FONTSUBSTITUTIONS_H

#include <QString>

class QWidget;

// The windows ask for "Impact" and "Arial", which Linux machines rarely have. In their place
// they use substitutes that Debian ships, so that fontconfig does not fall back to whatever face
// it finds first (on some machines a dingbat font that turns every digit into a symbol).

// family when this machine has it, else the first of its substitutes that it has, else family.
QString installedFamily(const QString &family);

// Puts the installed family in place of a missing one in the fonts that window and its
// children set for themselves. Each window calls it once its form is set up. Qt's own font
// substitutions would draw the same faces, but for a missing family, or one with substitutes, Qt
// first asks fontconfig for a sorted list of fallback fonts, a few million instructions each; a
// window that asks for installed families starts without them.
void useInstalledFamilies(QWidget *window);

// Registers the same substitutes with Qt, for a font that asks for "Impact" or "Arial" itself
// (the tests' plain renderings, the benchmarks' small programs).
void registerFontSubstitutions();

#endif // FONTSUBSTITUTIONS_H
