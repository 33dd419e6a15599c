#ifndef STEADYSESSION_H
#define STEADYSESSION_H

#include <QString>

// Writes a session file for the simulated rower to `path`: a two-second warm-up, then a steady
// 100 W for a day, so that a challenge against the 80 W target begins at once and runs for as
// long as a benchmark likes. Returns the POWERHOLD_MONITOR setting that selects it, or an empty
// text when the file could not be written.
QString writeSteadySession(const QString &path);

#endif // STEADYSESSION_H
