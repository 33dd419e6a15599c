// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRANSLATIONS_H
#define TRANSLATIONS_H

class QCoreApplication;
class QLocale;

// Installs, for the languages of locale, the program's own translation (built into the program)
// and Qt's (from Qt's translations folder), so that the windows and Qt's own dialogs speak the
// rower's language. English, and the C locale, need none: the texts are written in English.
// The translators belong to application.
void installTranslations(QCoreApplication *application, const QLocale &locale);

#endif // TRANSLATIONS_H
