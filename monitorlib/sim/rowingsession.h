// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ROWINGSESSION_H
#define ROWINGSESSION_H

#include <optional>
#include <string>
#include <vector>

// The power a simulated rower puts out over time: points of (seconds, watts) with the power
// linear between them. After the last point the session either holds that point's power or
// starts over from the beginning.
class RowingSession
{
public:
    struct Point
    {
        double seconds = 0;
        double watts = 0;
    };
    enum class End { Hold, Loop };

    // points must be non-empty with non-decreasing times; two points at the same time make a
    // step.
    RowingSession(std::vector<Point> points, End end);

    // About 90 seconds of rowing above 80 W, between a warm-up and a fade, then a rest; loops.
    static RowingSession builtIn();

    // Parses the lines of a session file: "seconds,watts", blank lines and "#" comments. On a bad
    // line returns nothing and sets error to a message that names the line.
    static std::optional<RowingSession> parse(const std::string &text, std::string &error);
    static std::optional<RowingSession> load(const std::string &path, std::string &error);

    double powerAt(double seconds) const;
    const std::vector<Point> &points() const { return m_points; }
    End end() const { return m_end; }

private:
    std::vector<Point> m_points;
    End m_end = End::Hold;
};

#endif // ROWINGSESSION_H
