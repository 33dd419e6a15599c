// SPDX-License-Identifier: GPL-3.0-or-later
#include "offscreenplatform.h"

#include <QByteArray>
#include <QtGlobal>

// Points Qt at its offscreen plugin and the bench screen's configuration file; an empty
// QT_QPA_PLATFORM counts as unset.
void useOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + POWERHOLD_BENCH_SCREEN);
}
