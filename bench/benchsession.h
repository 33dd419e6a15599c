#ifndef STEADYSESSION_H
#define STEADYSESSION_H

#include <QString>

#include <string>

// A session for the simulated rower: a two-second warm-up, then a steady 100 W for a day, so
// that a challenge against the 80 W target begins at once and runs for as long as a benchmark
// likes. The warm-up gives the readings that change, which a challenge waits for.
std::string steadySessionText();

// Writes that session to `path` and returns the POWERHOLD_MONITOR setting that selects it, or an
// empty text when the file could not be written.
QString writeSteadySession(const QString &path);

#endif // STEADYSESSION_H
