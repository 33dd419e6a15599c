// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchsession.h"

#include <QFile>

#include <cmath>
#include <cstdio>

namespace {

// Writes a made-up rowing session as text, one "seconds,watts" line per second of rowing, and
// stores it in a file. The power depends on the second alone, so every run gets the same session.
constexpr int kWarmUpSeconds = 2;
constexpr int kSessionSeconds = 3600;
constexpr double kMeanWatts = 115;
// Two slow swells of the stroke's power, with periods of about 40 s and 5 s.
constexpr double kSwellWatts = 14;
constexpr double kSwellRadiansPerSecond = 0.16;
constexpr double kRippleWatts = 6;
constexpr double kRippleRadiansPerSecond = 1.3;

} // namespace

std::string benchSessionText()
{
    std::string text = "# seconds,watts\n0,0\n";
    for (int second = kWarmUpSeconds; second <= kSessionSeconds; ++second) {
        // Second 2, for example, gives 115 + 4.4 + 3.1, written as "2,122.5".
        const double watts = kMeanWatts + kSwellWatts * std::sin(kSwellRadiansPerSecond * second)
            + kRippleWatts * std::sin(kRippleRadiansPerSecond * second);
        char line[32];
        // The longest line, such as "3600,135.0" with its line feed, fits well within the 32
        // bytes.
        std::snprintf(line, sizeof line, "%d,%.1f\n", second, watts);
        text += line;
    }
    return text;
}

QString writeBenchSession(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const std::string text = benchSessionText();
    file.write(text.data(), qint64(text.size()));
    return QStringLiteral("sim:") + path;
}
