// SPDX-License-Identifier: GPL-3.0-or-later
#include "rowingsession.h"

#include "monitorlib/quotedtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// Turns session text into a curve of power over time and reads that curve at a given moment.
// load() reads a file and hands its text to parse(), which checks each line and stops at the first
// bad one; powerAt() then finds the two points around a time and interpolates. powerAt() relies on
// what parse() ensures: at least one point, and times that never go backwards. The public
// constructor does not check this, so its caller must.
constexpr double kMaxWatts = 2000;

// Shortens the view without copying, so the result lives only as long as the text it points into.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Locale-independent: the program runs under the user's locale, whose decimal point may differ.
std::optional<double> number(std::string_view text)
{
    text = trimmed(text);
    double value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, so "12x" is refused even though from_chars reads 12 from
    // it. The isfinite test is needed because from_chars also accepts "inf" and "nan".
    if (text.empty() || status != std::errc() || end != text.data() + text.size()
        || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string lineError(int line, const std::string &what)
{
    return "line " + std::to_string(line) + ": " + what;
}

// Default stream formatting drops trailing zeros: 12.5 stays "12.5", where std::to_string would
// give "12.500000".
std::string formatted(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

RowingSession::RowingSession(std::vector<Point> points, End end)
    : m_points(std::move(points))
    , m_end(end)
{
}

RowingSession RowingSession::builtIn()
{
    // Against the default 80 W target: the warm-up passes 80 W at about 13 s, the fade drops
    // below it at about 104 s, then 30 s of rest before the next round.
    return RowingSession(
        { { 0, 0 }, { 12, 75 }, { 16, 100 }, { 24, 120 }, { 32, 130 }, { 40, 98 }, { 48, 112 },
            { 56, 128 }, { 64, 96 }, { 72, 118 }, { 80, 130 }, { 88, 100 }, { 96, 95 }, { 102, 86 },
            { 106, 70 }, { 110, 0 }, { 140, 0 } },
        End::Loop);
}

std::optional<RowingSession> RowingSession::parse(const std::string &text, std::string &error)
{
    std::vector<Point> points;
    // Lines are read as views into the text: an hour's session is thousands of lines, read
    // before the window's first frame.
    const std::string_view all = text;
    int lineNumber = 0;
    for (std::size_t start = 0; start < all.size();) {
        ++lineNumber;
        // The last line may lack a newline: find() then gives npos, which is cut to the size of
        // the text, and start ends up past the end and stops the loop.
        const std::size_t newline = std::min(all.find('\n', start), all.size());
        std::string_view line = all.substr(start, newline - start);
        start = newline + 1;
        // The comment is cut off before trimming, so a line with only a comment counts as blank,
        // and the "\r" of a Windows line ending goes too.
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const std::size_t comma = line.find(',');
        // Exactly one comma is accepted; "1,2,3" fails like a line with none.
        if (comma == std::string_view::npos
            || line.find(',', comma + 1) != std::string_view::npos) {
            error
                = lineError(lineNumber, "expected \"seconds,watts\", found " + quotedExcerpt(line));
            return std::nullopt;
        }
        const std::string_view secondsText = trimmed(line.substr(0, comma));
        const std::string_view wattsText = trimmed(line.substr(comma + 1));
        const std::optional<double> seconds = number(secondsText);
        if (!seconds || *seconds < 0) {
            error = lineError(lineNumber,
                "seconds must be a number of 0 or more, found " + quotedExcerpt(secondsText));
            return std::nullopt;
        }
        const std::optional<double> watts = number(wattsText);
        if (!watts || *watts < 0 || *watts > kMaxWatts) {
            error = lineError(lineNumber,
                "watts must be a number from 0 to " + formatted(kMaxWatts) + ", found "
                    + quotedExcerpt(wattsText));
            return std::nullopt;
        }
        // Only a step back in time is refused. An equal time passes, which is how a file writes a
        // sudden change of power.
        if (!points.empty() && *seconds < points.back().seconds) {
            error = lineError(lineNumber,
                "time " + formatted(*seconds) + " comes before the time of the line above ("
                    + formatted(points.back().seconds) + ")");
            return std::nullopt;
        }
        points.push_back({ *seconds, *watts });
    }
    if (points.empty()) {
        error = "no \"seconds,watts\" line";
        return std::nullopt;
    }
    return RowingSession(std::move(points), End::Hold);
}

std::optional<RowingSession> RowingSession::load(const std::string &path, std::string &error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the file";
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file leaves the text empty, and parse() then reports that it has no points.
    text << file.rdbuf();
    return parse(text.str(), error);
}

double RowingSession::powerAt(double seconds) const
{
    const double last = m_points.back().seconds;
    // With the built-in session of 140 s, 150 s becomes 10 s and gives 62.5 W. A last time of 0 is
    // left out because fmod by 0 gives NaN.
    if (m_end == End::Loop && last > 0 && seconds > last)
        seconds = std::fmod(seconds, last);
    // Finds the first point strictly later than the time. At a step this passes both points of
    // that time, so the later one's power applies and the division below never has a zero divisor.
    const auto next = std::upper_bound(m_points.begin(), m_points.end(), seconds,
        [](double time, const Point &point) { return time < point.seconds; });
    if (next == m_points.begin())
        return m_points.front().watts;
    if (next == m_points.end())
        return m_points.back().watts;
    // At 14 s between (12, 75) and (16, 100) the share is 0.5, which gives 87.5 W.
    const Point &before = *(next - 1);
    const double share = (seconds - before.seconds) / (next->seconds - before.seconds);
    return before.watts + share * (next->watts - before.watts);
}
