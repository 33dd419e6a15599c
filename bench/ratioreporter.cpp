// SPDX-License-Identifier: GPL-3.0-or-later
#include "ratioreporter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Runs the registered benchmarks and turns their medians into a table of ratios. The run fills in
// default flags, hands them to Google Benchmark and passes it the reporter, which stores one entry
// per benchmark name as results come in. After the run, each goal looks up its subject and
// baseline by name in that map, so the names must match exactly. The exit code is 1 for an
// unrecognized argument or a goal without results; a missed goal is printed but still gives 0.
constexpr int kDefaultRepetitions = 7;

// Brings times to one unit before they are stored, because benchmarks may report in different
// ones: 2.5 in milliseconds becomes 2,500,000.
double toNanoseconds(double time, benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return time;
    case benchmark::kMicrosecond:
        return time * 1e3;
    case benchmark::kMillisecond:
        return time * 1e6;
    case benchmark::kSecond:
        return time * 1e9;
    }
    return time;
}

// Picks the unit by size: 1500 gives "1.5 us", 2,500,000 gives "2.50 ms" and 999 stays "999 ns".
std::string humanTime(double nanoseconds)
{
    char text[32];
    if (nanoseconds >= 1e6)
        std::snprintf(text, sizeof text, "%.2f ms", nanoseconds / 1e6);
    else if (nanoseconds >= 1e3)
        std::snprintf(text, sizeof text, "%.1f us", nanoseconds / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f ns", nanoseconds);
    return text;
}

std::string humanRate(double perSecond)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f/s", perSecond);
    return text;
}

// Compares just the first characters, so "--benchmark_repetitions=3" matches the name without its
// value. The search starts at 1 to pass over the program's name.
bool hasFlag(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, std::strlen(name)) == 0)
            return true;
    }
    return false;
}

} // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &reports)
{
    ConsoleReporter::ReportRuns(reports);
    for (const Run &run : reports) {
        // A single repetition reports no aggregates: its one run is its median.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool only = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!median && !only)
            continue;
        // The run name carries no "_median" suffix, so a goal can use the plain benchmark name
        // whether the median came from an aggregate or a single run.
        Median &entry = m_medians[run.run_name.str()];
        entry.nanoseconds = toNanoseconds(run.GetAdjustedCPUTime(), run.time_unit);
        for (const auto &[name, counter] : run.counters)
            entry.counters[name] = counter.value;
    }
}

bool RatioReporter::printRatios(const std::vector<RatioGoal> &goals) const
{
    // Turns false when a goal lacks a result, not when its ratio misses; the remaining goals are
    // still printed.
    bool complete = true;
    std::printf(
        "\n%-44s %8s %8s %14s %14s  %s\n", "figure", "ratio", "goal", "subject", "baseline", "");
    for (const RatioGoal &goal : goals) {
        const auto subject = m_medians.find(goal.subject);
        const auto baseline = m_medians.find(goal.baseline);
        if (subject == m_medians.end() || baseline == m_medians.end()) {
            std::printf("%-44s (not run)\n", goal.figure.c_str());
            complete = false;
            continue;
        }
        double ratio = 0;
        bool holds = false;
        std::string subjectText;
        std::string baselineText;
        char goalText[16];
        if (goal.kind == RatioGoal::Kind::TimeAtMost) {
            // With 3000 ns against 2000 ns the ratio is 1.50, which holds for a goal of 1.5 and
            // misses one of 1.2.
            ratio = subject->second.nanoseconds / baseline->second.nanoseconds;
            holds = ratio <= goal.goal;
            subjectText = humanTime(subject->second.nanoseconds);
            baselineText = humanTime(baseline->second.nanoseconds);
            std::snprintf(goalText, sizeof goalText, "<=%.1fx", goal.goal);
            // A goal of 0 or less leaves the goal column blank, as the verdict is below, so the
            // ratio stands as information.
            if (goal.goal <= 0)
                goalText[0] = '\0';
        } else {
            // A counter that the benchmark did not set reads as a rate of 0, since `at` would
            // throw on the absent name.
            const double subjectRate = subject->second.counters.count(goal.counter)
                ? subject->second.counters.at(goal.counter)
                : 0;
            const double baselineRate = baseline->second.counters.count(goal.counter)
                ? baseline->second.counters.at(goal.counter)
                : 0;
            // A baseline rate of 0 gives a ratio of 0 instead of a division by zero, so a positive
            // goal is shown as missed.
            ratio = baselineRate > 0 ? subjectRate / baselineRate : 0;
            holds = ratio >= goal.goal;
            subjectText = humanRate(subjectRate);
            baselineText = humanRate(baselineRate);
            std::snprintf(goalText, sizeof goalText, ">=%.2fx", goal.goal);
        }
        std::printf("%-44s %7.2fx %8s %14s %14s  %s\n", goal.figure.c_str(), ratio, goalText,
            subjectText.c_str(), baselineText.c_str(),
            goal.goal <= 0 ? ""
                : holds    ? "ok"
                           : "MISSED");
    }
    std::fflush(stdout);
    return complete;
}

int runBenchmarks(int argc, char **argv, const std::vector<RatioGoal> &goals)
{
    std::vector<std::string> defaults;
    if (!hasFlag(argc, argv, "--benchmark_repetitions"))
        defaults.push_back("--benchmark_repetitions=" + std::to_string(kDefaultRepetitions));
    if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
        defaults.push_back("--benchmark_enable_random_interleaving=true");
    if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only"))
        defaults.push_back("--benchmark_report_aggregates_only=true");

    std::vector<char *> arguments(argv, argv + argc);
    // These pointers lead into the strings of `defaults`, which must stay alive and unchanged
    // while the arguments are in use.
    for (std::string &flag : defaults)
        arguments.push_back(flag.data());
    // Counted before the closing null is added, as `argc` leaves out the null that ends `argv`.
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    // Removes the flags it recognizes and lowers `count`, so what remains beyond the program's
    // name is reported as unrecognized.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // What the benchmarks hold (widgets among it) goes now, while the application still exists.
    benchmark::ClearRegisteredBenchmarks();
    benchmark::Shutdown();
    return reporter.printRatios(goals) ? 0 : 1;
}
