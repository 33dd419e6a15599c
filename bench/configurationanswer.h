// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONFIGURATIONANSWER_H
#define CONFIGURATIONANSWER_H

#include <QString>

// Answers the configuration dialog that the main window's constructor runs modally, as the
// rower would: the weight typed in, the fixed 80 W challenge, "Start!". Call it before
// constructing the window. Needs no test library, so that a measured program links only what
// the real one does.
void answerConfiguration(const QString &weight = QStringLiteral("150"));

#endif // CONFIGURATIONANSWER_H
