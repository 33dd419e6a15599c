// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RATIOREPORTER_H
#define RATIOREPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// One figure of the results table: a benchmark measured against its baseline from the same run.
// Times are the process's CPU time per iteration, which another program busy on the same
// machine disturbs far less than the time on the clock; rates are counted on the clock.
struct RatioGoal
{
    enum class Kind {
        TimeAtMost, // the subject's time per iteration, at most `goal` times the baseline's
        RateAtLeast, // the subject's `counter` rate, at least `goal` times the baseline's
    };

    std::string figure; // what the table calls it
    std::string subject; // benchmark names, as Google Benchmark reports them
    std::string baseline;
    double goal = 1; // 0 for a figure that explains another and has no goal of its own
    Kind kind = Kind::TimeAtMost;
    std::string counter; // for RateAtLeast

    static RatioGoal timeAtMost(
        std::string figure, std::string subject, std::string baseline, double goal)
    {
        return { std::move(figure), std::move(subject), std::move(baseline), goal, Kind::TimeAtMost,
            {} };
    }
    static RatioGoal rateAtLeast(std::string figure, std::string subject, std::string baseline,
        double goal, std::string counter)
    {
        return { std::move(figure), std::move(subject), std::move(baseline), goal,
            Kind::RateAtLeast, std::move(counter) };
    }
};

// Prints Google Benchmark's usual console output and keeps the median of every benchmark, so
// that the figures can be printed afterwards as ratios against their baselines.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &reports) override;

    // Prints one line per goal: ratio, goal, subject and baseline, and whether the goal holds.
    // Returns false when a benchmark of a goal did not run.
    bool printRatios(const std::vector<RatioGoal> &goals) const;

private:
    struct Median
    {
        double nanoseconds = 0; // CPU time per iteration
        std::map<std::string, double> counters;
    };

    std::map<std::string, Median> m_medians;
};

// Runs the benchmarks registered so far with the command line's flags, by default repeated
// seven times in random interleaving (so that a drift of the machine falls on subject and
// baseline alike) and reduced to their medians, then prints the ratios of the goals.
int runBenchmarks(int argc, char **argv, const std::vector<RatioGoal> &goals);

#endif // RATIOREPORTER_H
