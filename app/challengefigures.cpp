// SPDX-License-Identifier: GPL-3.0-or-later
#include "challengefigures.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <limits>

// Turns the raw readings of a tick into the figures and texts of a challenge. A pace becomes a
// floating-point estimate in estimateCalories, which caloriesToShow narrows to a whole number;
// distanceSinceStart turns the monitor's own distance into one counted from the start. Nothing is
// remembered here: the calories and distance shown before come in as arguments, and a moved start
// goes back through a reference, so the caller must carry them from tick to tick. The rower's
// texts are translated on each call, while the log line stays in English.
static_assert(std::numeric_limits<double>::is_iec559,
              "the calorie estimate relies on IEEE 754 infinities");

namespace {
constexpr double kUpperLevelFactor = 1.15;
constexpr double kPowerPerCubedPace = 2.8; // watts = 2.8 / (seconds per metre)^3
constexpr double kCaloriesPerWattHour = 3.4416;
constexpr double kCaloriesPerPoundHour = 1.714;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
// The text in the rower's language, filled printf-style as the English one.
QString translatedText(const char *source, ...)
{
    va_list values;
    va_start(values, source);
    // The values are read from the variable arguments as the format says, without a check: callers
    // must pass an int for each %d, and a translation must keep the same conversions in the same
    // order.
    const QString text = QString::vasprintf(
        qUtf8Printable(QCoreApplication::translate("ChallengeFigures", source)), values);
    va_end(values);
    return text;
}
} // namespace

CalorieEstimate estimateCalories(quint32 paceReading, qint32 weightPounds, quint32 secondsRowed)
{
    CalorieEstimate estimate;
    estimate.pace = double(paceReading) / 1000.0;
    // A reading of 500 is 0.5 seconds per metre, so 2.8 / 0.125 gives 22.4 watts.
    const double power = kPowerPerCubedPace / ((estimate.pace * estimate.pace) * estimate.pace);
    // 22.4 watts and 175 pounds give about 77.09 + 299.95 = 377.04 calories per hour.
    estimate.caloriesPerHour = power * kCaloriesPerWattHour + double(weightPounds) * kCaloriesPerPoundHour;
    estimate.hours = double(secondsRowed) / double(kSecondsPerHour);
    // With a pace of 0 and no full second rowed, this is 0 times infinity, which is not a number;
    // later it is infinite.
    estimate.calories = estimate.hours * estimate.caloriesPerHour;
    return estimate;
}

int caloriesToShow(double calories, int previousShown)
{
    // Must come first: comparisons with a NaN are false, so it would pass both bounds below and
    // reach the cast, where the conversion is undefined.
    if (!std::isfinite(calories))
        return previousShown;
    // Truncation toward zero, bounded so that the conversion stays defined.
    if (calories >= double(INT_MAX))
        return INT_MAX;
    if (calories <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(calories);
}

QString wattsStyleSheet(quint32 watts, quint32 targetWatts)
{
    // The product is compared as a double, so the limit is not cut to whole watts. For a target of
    // 100, 120 watts is green, 110 yellow and 100 red.
    if (double(watts) > double(targetWatts) * kUpperLevelFactor)
        return QStringLiteral("color: #00ff00;");
    if (watts > targetWatts)
        return QStringLiteral("color: #ffff00;");
    return QStringLiteral("color: #ff0000;");
}

QString timeRowedText(quint32 secondsRowed)
{
    const quint32 seconds = secondsRowed % kSecondsPerMinute;
    if (secondsRowed < quint32(kSecondsPerHour))
        return translatedText(QT_TRANSLATE_NOOP("ChallengeFigures", "Time Rowed: %02d:%02d"),
            int(secondsRowed / kSecondsPerMinute), int(seconds));
    // 3725 seconds: 3725 / 3600 is 1 hour, the remaining 125 / 60 is 2 minutes, and 3725 % 60 is
    // 5, shown as 1:02:05. One second short of an hour still takes the short form, 59:59.
    return translatedText(QT_TRANSLATE_NOOP("ChallengeFigures", "Time Rowed: %d:%02d:%02d"),
        int(secondsRowed / kSecondsPerHour),
        int(secondsRowed % kSecondsPerHour / kSecondsPerMinute), int(seconds));
}

QString metersRowedText(quint32 tenthsOfMetres)
{
    // Tenths are dropped, not rounded: 1239 shows as 123.
    return translatedText(
        QT_TRANSLATE_NOOP("ChallengeFigures", "Meters Rowed: %d"), int(tenthsOfMetres / 10));
}

QString caloriesBurnedText(int calories)
{
    return translatedText(QT_TRANSLATE_NOOP("ChallengeFigures", "Calories Burned: %d"), calories);
}

QString calorieLogText(const CalorieEstimate &estimate)
{
    // Logs the estimate before caloriesToShow bounds it, so an infinite or undefined value can be
    // seen here while the screen keeps its old figure.
    return QString::asprintf("Pace: %f, Calories/Hr: %f Hours: %f Calories: %f", estimate.pace,
                             estimate.caloriesPerHour, estimate.hours, estimate.calories);
}

quint32 distanceSinceStart(quint32 distanceReading, quint32 &startDistance,
                           quint32 distanceRowedBefore)
{
    // Unsigned arithmetic wraps by definition, so start + rowed is the previous position and
    // reading - rowed the start that keeps the distance already rowed.
    if (distanceReading < startDistance + distanceRowedBefore)
        startDistance = distanceReading - distanceRowedBefore;
    // Start 1000 and 500 rowed, then a reading of 20: 20 is below 1500, so the start becomes 20 -
    // 500, wrapped to 4294966816, and the result is still 500. A next reading of 30 gives 510.
    return distanceReading - startDistance;
}
