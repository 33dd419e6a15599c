// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BENCHSESSION_H
#define BENCHSESSION_H

#include <QString>

#include <string>

// A session for the simulated rower: a two-second warm-up, then an hour of rowing whose power
// wanders between about 95 and 135 W, so that a challenge against the 80 W target begins at once,
// runs for as long as a benchmark likes and shows a new reading on almost every tick, as a
// rower's own power does. The warm-up gives the changing readings that a challenge waits for.
std::string benchSessionText();

// Writes that session to `path` and returns the POWERHOLD_MONITOR setting that selects it, or an
// empty text when the file could not be written.
QString writeBenchSession(const QString &path);

#endif // BENCHSESSION_H
