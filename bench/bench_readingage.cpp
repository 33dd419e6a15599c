// How old the reading is that the gauge paints: from the moment the poll thread was handed the
// reply that brought it to the moment the gauge paints it, with the real 500 ms timer and the
// real poll thread against the simulated rower, for a few minutes. Then how long a stop request
// takes to end the poll thread.
//
// POWERHOLD_BENCH_AGE_SECONDS sets how long the challenge runs (default 150).

#include "app/fontsubstitutions.h"
#include "app/powerholddialog.h"
#include "benchsession.h"
#include "challengewatcher.h"
#include "configurationanswer.h"
#include "erg/t5erg.h"
#include "monitorlib/monitorlibrary.h"
#include "offscreenplatform.h"
#include "paintcounter.h"
#include "taggingmonitor.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = TaggingMonitor::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kDefaultSeconds = 150;
constexpr double kTickMilliseconds = 500;
constexpr int kStopTrials = 8;
constexpr int kLongestStopDelayMilliseconds = 600;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printFigure(const char *figure, double value, double bound)
{
    std::printf("%-44s %9.1f ms   <= %7.1f ms  %s\n", figure, value, bound,
        value <= bound ? "ok" : "MISSED");
}

// Runs a challenge for `seconds` and returns the age of each reading that the gauge painted, in
// milliseconds; `period` receives the mean poll period.
std::vector<double> readingAges(TaggingMonitor &monitor, int seconds, double &period)
{
    answerConfiguration();
    PowerholdDialog window(nullptr, false);
    ChallengeWatcher watcher(window);
    std::vector<double> ages;
    WattMeter *gauge = window.wattmeter;
    PaintCounter counter(gauge, [&monitor, &ages, gauge] {
        const Clock::time_point painted = Clock::now();
        if (const auto handedOver = monitor.handedOver(gauge->watts()))
            ages.push_back(Milliseconds(painted - *handedOver).count());
    });
    window.showMaximized();

    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    period = monitor.meanPeriodMilliseconds();
    if (watcher.ended() > 0)
        std::printf("(%d challenges ended on their own and began again)\n", watcher.ended());
    return ages;
}

// Milliseconds from each stop request to the end of the poll thread, the request made at a
// random moment of its pass.
std::vector<double> stopTimes()
{
    T5Erg erg;
    erg.init(false, nullptr);
    erg.discoverMonitors();
    std::vector<double> times;
    for (int trial = 0; trial < kStopTrials; ++trial) {
        erg.launchPollThread();
        QThread::msleep(QRandomGenerator::global()->bounded(kLongestStopDelayMilliseconds));
        const Clock::time_point asked = Clock::now();
        erg.killPollThread();
        erg.pollThread.wait();
        times.push_back(Milliseconds(Clock::now() - asked).count());
    }
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    QApplication application(argc, argv);
    registerFontSubstitutions();
    std::string error;
    std::optional<RowingSession> session = RowingSession::parse(benchSessionText(), error);
    auto monitor = std::make_shared<TaggingMonitor>(std::move(*session));
    installMonitorBackend(monitor);

    const int seconds = qEnvironmentVariableIsSet("POWERHOLD_BENCH_AGE_SECONDS")
        ? qEnvironmentVariableIntValue("POWERHOLD_BENCH_AGE_SECONDS")
        : kDefaultSeconds;
    double period = 0;
    const std::vector<double> ages = readingAges(*monitor, seconds, period);
    if (ages.empty()) {
        std::fprintf(stderr, "bench_readingage: the gauge painted no reading\n");
        return 1;
    }
    const std::vector<double> stops = stopTimes();

    std::printf("age of the reading on the gauge: %zu paints over %d s, poll period %.1f ms\n\n",
        ages.size(), seconds, period);
    std::printf("%-44s %12s   %10s\n", "figure", "measured", "bound");
    printFigure("median age", median(ages), period + kTickMilliseconds);
    printFigure(
        "worst age", *std::max_element(ages.begin(), ages.end()), period + kTickMilliseconds);
    printFigure("worst stop request to the thread's end",
        *std::max_element(stops.begin(), stops.end()), period);
    return 0;
}
