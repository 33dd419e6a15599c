// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program against the smallest Qt Widgets program built the same way: the time from
// starting the process to its first painted frame, its peak resident memory, and its CPU time
// over a minute of a running challenge. The CPU time is set against the small program doing the
// least a running challenge needs: showing the four numbers that change on every tick,
// repainting an area as large as the gauge with one fill, and a second thread that wakes every
// 500 ms to store three readings. The small program's bare minute of ticking is set beside it.
//
// POWERHOLD_BENCH_STARTS sets how many times each program is started (default 9), and
// POWERHOLD_BENCH_RUN_SECONDS how long both run side by side (default 60).

#include "benchsession.h"
#include "measuredprocess.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDefaultStarts = 9;
constexpr int kDefaultRunSeconds = 60;
// Long enough for the challenge to begin: a search, three ticks of waiting for fresh readings
// and the warm-up of the simulated rower.
constexpr int kSettleSeconds = 6;
constexpr int kFirstFrameTimeoutMilliseconds = 30000;
constexpr double kStartUpGoal = 1.3;
constexpr double kMemoryGoal = 1.25;
// Against the floor of a running challenge: the window must show the numbers and the gauge anew
// and the monitor must be polled, so no minute can cost less. The bare minimal program's timer
// changes little on screen and bounds nothing.
constexpr double kCpuGoal = 1.25;

struct Program
{
    const char *name;
    const char *path;
    std::vector<std::string> arguments;
};

const Program kPowerhold { "powerhold", POWERHOLD_BENCH_POWERHOLD, {} };
const Program kMinimal { "minimal Qt program", POWERHOLD_BENCH_MINIMAL, {} };
const Program kFloor { "minimal Qt program of a running challenge", POWERHOLD_BENCH_MINIMAL,
    { "--numbers" } };

int environmentNumber(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Nanoseconds from starting the program to its first painted frame; negative when it did not
// report one.
double firstFrame(const Program &program)
{
    const long long spawned = monotonicNanoseconds();
    MeasuredProcess process(program.path, program.arguments,
        { "POWERHOLD_BENCH_MODE=startup", "POWERHOLD_BENCH_SPAWN_NS=" + std::to_string(spawned) });
    const std::string prefix = "first-frame-ns ";
    while (std::optional<std::string> line = process.readLine(kFirstFrameTimeoutMilliseconds)) {
        if (line->rfind(prefix, 0) == 0) {
            process.wait();
            return std::stod(line->substr(prefix.size()));
        }
    }
    return -1;
}

// A goal of 0 marks a figure that has none.
void printFigure(const char *figure, double subject, double baseline, double goal, const char *unit,
    double scale)
{
    const double ratio = subject / baseline;
    char goalText[16] = "";
    if (goal > 0)
        std::snprintf(goalText, sizeof goalText, "<=%.2fx", goal);
    std::printf("%-44s %7.2fx %8s %11.1f %s %11.1f %s  %s\n", figure, ratio, goalText,
        subject / scale, unit, baseline / scale, unit,
        goal <= 0           ? ""
            : ratio <= goal ? "ok"
                            : "MISSED");
}

bool measureStartUp(int starts)
{
    std::vector<double> powerhold;
    std::vector<double> minimal;
    for (int round = 0; round < starts; ++round) {
        // Alternating which goes first spreads any drift of the machine over both.
        const bool powerholdFirst = round % 2 == 0;
        const double first = firstFrame(powerholdFirst ? kPowerhold : kMinimal);
        const double second = firstFrame(powerholdFirst ? kMinimal : kPowerhold);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "bench_program: a program reported no first frame\n");
            return false;
        }
        powerhold.push_back(powerholdFirst ? first : second);
        minimal.push_back(powerholdFirst ? second : first);
    }
    printFigure(
        "start-up to the first frame", median(powerhold), median(minimal), kStartUpGoal, "ms", 1e6);
    return true;
}

bool measureRunning(int seconds)
{
    const std::vector<std::string> environment = { "POWERHOLD_BENCH_MODE=run" };
    MeasuredProcess powerhold(kPowerhold.path, kPowerhold.arguments, environment);
    MeasuredProcess minimal(kMinimal.path, kMinimal.arguments, environment);
    MeasuredProcess floor(kFloor.path, kFloor.arguments, environment);
    if (!powerhold.started() || !minimal.started() || !floor.started())
        return false;
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    const long long powerholdBefore = powerhold.cpuNanoseconds();
    const long long pollBefore = powerhold.cpuNanoseconds("PollThread");
    const long long minimalBefore = minimal.cpuNanoseconds();
    const long long floorBefore = floor.cpuNanoseconds();
    const long long floorPollBefore = floor.cpuNanoseconds("PollThread");
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double powerholdCpu = double(powerhold.cpuNanoseconds() - powerholdBefore);
    const double pollCpu = double(powerhold.cpuNanoseconds("PollThread") - pollBefore);
    const double minimalCpu = double(minimal.cpuNanoseconds() - minimalBefore);
    const double floorCpu = double(floor.cpuNanoseconds() - floorBefore);
    const double floorPollCpu = double(floor.cpuNanoseconds("PollThread") - floorPollBefore);
    const double powerholdPeak = double(powerhold.peakResidentKibibytes());
    const double minimalPeak = double(minimal.peakResidentKibibytes());

    int began = 0;
    int ended = 0;
    for (const std::string &line : powerhold.pendingLines()) {
        began += line == "challenge-began";
        ended += line == "challenge-ended";
    }
    powerhold.stop();
    minimal.stop();
    floor.stop();

    printFigure("peak resident memory", powerholdPeak, minimalPeak, kMemoryGoal, "MiB", 1024);
    char figure[64];
    std::snprintf(figure, sizeof figure, "CPU time over %d s of a running challenge", seconds);
    printFigure(figure, powerholdCpu, floorCpu, kCpuGoal, "ms", 1e6);
    printFigure(
        "  the same against the bare minimal program", powerholdCpu, minimalCpu, 0, "ms", 1e6);
    printFigure("  all but the poll thread, the same", powerholdCpu - pollCpu,
        floorCpu - floorPollCpu, 0, "ms", 1e6);
    printFigure("  the poll thread, against the floor's", pollCpu, floorPollCpu, 0, "ms", 1e6);
    std::printf("(challenges begun: %d, ended: %d; the summary is answered with Try Again)\n",
        began, ended);
    return began > 0;
}

} // namespace

int main()
{
    // The session is written here, once: a rower's program reads its session, and writing it is
    // the benchmark's work, not the program's start-up.
    const QTemporaryDir folder;
    if (qEnvironmentVariableIsEmpty("POWERHOLD_MONITOR")) {
        const QString monitor = writeBenchSession(folder.filePath(QStringLiteral("session.txt")));
        if (monitor.isEmpty()) {
            std::fprintf(stderr, "bench_program: the session could not be written\n");
            return 1;
        }
        qputenv("POWERHOLD_MONITOR", monitor.toLocal8Bit());
    }
    const int starts = environmentNumber("POWERHOLD_BENCH_STARTS", kDefaultStarts);
    const int seconds = environmentNumber("POWERHOLD_BENCH_RUN_SECONDS", kDefaultRunSeconds);
    std::printf(
        "%s against the %s, medians of %d starts each\n\n", kPowerhold.name, kMinimal.name, starts);
    std::printf("%-44s %8s %8s %14s %14s\n", "figure", "ratio", "goal", "subject", "baseline");
    const bool startUp = measureStartUp(starts);
    std::fflush(stdout);
    const bool running = measureRunning(seconds);
    if (!running)
        std::fprintf(stderr, "bench_program: the challenge did not begin\n");
    return startUp && running ? 0 : 1;
}
