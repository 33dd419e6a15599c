// SPDX-License-Identifier: GPL-3.0-or-later
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Installs name_<language>.qm from folder for the first of the locale's languages that has one.
// English before it ends the search, as the texts are English already: a rower who prefers
// English to German sees no German.
void installTranslation(QCoreApplication *application, const QLocale &locale, const QString &name,
    const QString &folder)
{
    for (QString language : locale.uiLanguages()) {
        const QLocale::Language spoken = QLocale(language).language();
        if (spoken == QLocale::English || spoken == QLocale::C)
            return;
        auto *translator = new QTranslator(application);
        // "de-CH" is looked for as de_CH, then as de.
        if (translator->load(
                name + QLatin1Char('_') + language.replace(QLatin1Char('-'), QLatin1Char('_')),
                folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
        delete translator;
    }
}

} // namespace

void installTranslations(QCoreApplication *application, const QLocale &locale)
{
    installTranslation(application, locale, QStringLiteral("qtbase"),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Installed last, so it is asked first.
    installTranslation(application, locale, QStringLiteral("powerhold"), QStringLiteral(":/i18n"));
}
