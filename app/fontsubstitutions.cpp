#include "fontsubstitutions.h"

#include <QFont>
#include <QStringList>

void registerFontSubstitutions()
{
    // League Spartan Black is heavy and upright like Impact; the others are fallbacks.
    const QStringList impactLike = { "League Spartan Black", "League Spartan",
                                     "Liberation Sans Narrow", "DejaVu Sans" };
    QFont::insertSubstitutions(QStringLiteral("Impact"), impactLike);
    const QStringList arialLike = { "Liberation Sans", "DejaVu Sans" };
    QFont::insertSubstitutions(QStringLiteral("Arial"), arialLike);
}
