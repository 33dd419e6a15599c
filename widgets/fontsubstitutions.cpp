// SPDX-License-Identifier: GPL-3.0-or-later
#include "fontsubstitutions.h"

#include <QFont>
#include <QStringList>

void registerFontSubstitutions()
{
    // League Spartan ExtraBold is heavy and upright like Impact, and narrow enough for the main
    // window's texts to fit its 1014 pixels; the others are fallbacks.
    const QStringList impactLike = { "League Spartan ExtraBold", "League Spartan",
                                     "Liberation Sans Narrow", "DejaVu Sans" };
    QFont::insertSubstitutions(QStringLiteral("Impact"), impactLike);
    const QStringList arialLike = { "Liberation Sans", "DejaVu Sans" };
    QFont::insertSubstitutions(QStringLiteral("Arial"), arialLike);
}
