// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CHALLENGEFIGURES_H
#define CHALLENGEFIGURES_H

#include <QString>
#include <QtGlobal>

// The arithmetic and texts of a running challenge, kept apart from the window so that each
// figure can be checked on its own.

// One tick's calorie estimate, with the intermediate values that the debug log shows.
struct CalorieEstimate
{
    double pace = 0; // seconds per metre
    double caloriesPerHour = 0;
    double hours = 0;
    double calories = 0;
};

// Rate for the current pace (the power that belongs to it, plus the rower's weight) times
// the whole time rowed so far. A pace reading of 0 gives an infinite or undefined rate.
CalorieEstimate estimateCalories(quint32 paceReading, qint32 weightPounds, quint32 secondsRowed);

// The whole calories to show for an estimate; an estimate that is not a finite number keeps
// the figure shown before.
int caloriesToShow(double calories, int previousShown);

// The style sheet that colours the current-watts number: green above 115 % of the target,
// yellow above the target, red at or below it.
QString wattsStyleSheet(quint32 watts, quint32 targetWatts);

QString timeRowedText(quint32 secondsRowed);
QString metersRowedText(quint32 tenthsOfMetres);
QString caloriesBurnedText(int calories);
QString calorieLogText(const CalorieEstimate &estimate);

// Distance rowed since `startDistance`, in tenths of a metre. When the monitor's distance
// goes back (the monitor was reset), the distance already rowed is kept and `startDistance`
// moves so that counting goes on from the new reading.
quint32 distanceSinceStart(quint32 distanceReading, quint32 &startDistance,
                           quint32 distanceRowedBefore);

#endif // CHALLENGEFIGURES_H
