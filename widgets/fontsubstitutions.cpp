// SPDX-License-Identifier: GPL-3.0-or-later
#include "fontsubstitutions.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

namespace {

const QString kImpact = QStringLiteral("Impact");
const QString kArial = QStringLiteral("Arial");

QStringList substitutes(const QString &family)
{
    // League Spartan ExtraBold is heavy and upright like Impact, and narrow enough for the main
    // window's texts to fit its 1014 pixels; the others are fallbacks.
    if (family == kImpact)
        return { "League Spartan ExtraBold", "League Spartan", "Liberation Sans Narrow",
            "DejaVu Sans" };
    if (family == kArial)
        return { "Liberation Sans", "DejaVu Sans" };
    return {};
}

// installed: the families as installed, not as fontconfig's aliases would answer for them.
QString firstInstalled(const QString &family, const QStringList &installed)
{
    if (installed.contains(family, Qt::CaseInsensitive))
        return family;
    for (const QString &substitute : substitutes(family)) {
        if (installed.contains(substitute, Qt::CaseInsensitive))
            return substitute;
    }
    return family;
}

} // namespace

void registerFontSubstitutions()
{
    for (const QString &family : { kImpact, kArial })
        QFont::insertSubstitutions(family, substitutes(family));
}

QString installedFamily(const QString &family)
{
    return firstInstalled(family, QFontDatabase::families());
}

void useInstalledFamilies(QWidget *window)
{
    const QStringList installed = QFontDatabase::families();
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont))
            continue;
        QFont font = widget->font();
        const QString family = firstInstalled(font.family(), installed);
        if (family == font.family())
            continue;
        font.setFamily(family);
        widget->setFont(font);
    }
}
