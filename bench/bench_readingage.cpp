// SPDX-License-Identifier: GPL-3.0-or-later
// How old a reading is when the gauge shows it: from the moment the poll thread was handed the
// reply that brought it to the moment the gauge first paints it, with the real 500 ms timer and
// the real poll thread, for a few minutes. Then how long a stop request takes to end the poll
// thread.
//
// Each reading counts once, at its first paint. The gauge repaints on every tick, also when no
// newer reply has come (the distance then stands still, and the sixth such tick ends the
// challenge), and after "Try Again" it shows the last tick's reading once more, after the
// summary: repaints of a reading already shown say when the gauge was painted, not how late a
// reading reached it.
//
// usage: bench_readingage [sim | emulator | slow]
//   sim       the simulated rower in the program itself (default)
//   emulator  powerhold-emulator rowing the same session over a pseudo-terminal
//   slow      the simulated rower taking 400 ms to answer each poll, longer than a tick
// POWERHOLD_BENCH_AGE_SECONDS sets how long the challenge runs (default 150).

#include "app/powerholddialog.h"
#include "benchsession.h"
#include "challengewatcher.h"
#include "configurationanswer.h"
#include "erg/t5erg.h"
#include "monitorlib/monitorlibrary.h"
#include "monitorlib/sim/simulatedmonitor.h"
#include "offscreenplatform.h"
#include "paintcounter.h"
#include "taggingmonitor.h"

#include "monitorlib/backendfactory.h"

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = TaggingMonitor::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kDefaultSeconds = 150;
constexpr double kTickMilliseconds = 500;
constexpr int kStopTrials = 8;
constexpr int kLongestStopDelayMilliseconds = 600;
constexpr int kDiscoveryLooks = 20;
constexpr int kDiscoveryPauseMilliseconds = 100;
constexpr double kMedianAgeGoal = 100;
constexpr double kWorstAgeGoal = 250;
constexpr std::chrono::milliseconds kSlowMonitorDelay { 400 };
constexpr int kEmulatorStartMs = 10000;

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
    // When the reply of the reading shown last was handed over, which tells one reading from the
    // next of the same power.
    std::optional<Clock::time_point> shown;
    PaintCounter counter(gauge, [&monitor, &ages, &shown, gauge] {
        const Clock::time_point painted = Clock::now();
        const std::optional<Clock::time_point> handedOver = monitor.handedOver(gauge->watts());
        if (!handedOver || handedOver == shown)
            return;
        shown = handedOver;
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
    // A serial monitor is looked for in the background: a busy machine may need a second look.
    for (int look = 0; look < kDiscoveryLooks && !erg.monitorFound(); ++look) {
        if (look > 0)
            QThread::msleep(kDiscoveryPauseMilliseconds);
        erg.discoverMonitors();
    }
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

// powerhold-emulator rowing the benchmark's session on a pseudo-terminal, for as long as it
// lives.
class EmulatedMonitor
{
public:
    EmulatedMonitor()
    {
        const QString session = folder.filePath(QStringLiteral("session.txt"));
        writeBenchSession(session);
        process.start(
            QStringLiteral(POWERHOLD_BENCH_EMULATOR), { QStringLiteral("--session"), session });
        if (process.waitForReadyRead(kEmulatorStartMs) && process.canReadLine())
            device = QString::fromLocal8Bit(process.readLine()).trimmed().toStdString();
    }
    ~EmulatedMonitor()
    {
        process.terminate();
        process.waitForFinished(kEmulatorStartMs);
    }

    QTemporaryDir folder;
    QProcess process;
    std::string device; // empty when the emulator did not start
};

std::shared_ptr<TaggingMonitor> chosenMonitor(const QString &kind, EmulatedMonitor *emulator)
{
    std::string error;
    RowingSession session = *RowingSession::parse(benchSessionText(), error);
    if (kind == QLatin1String("sim"))
        return std::make_shared<TaggingMonitor>(std::move(session));
    if (kind == QLatin1String("slow"))
        return std::make_shared<TaggingMonitor>(
            std::make_unique<SimulatedMonitor>(std::move(session)), kSlowMonitorDelay);
    if (kind == QLatin1String("emulator") && emulator && !emulator->device.empty())
        return std::make_shared<TaggingMonitor>(
            chooseMonitorBackend(("serial:" + emulator->device).c_str(), "the emulator").backend);
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString kind = arguments.size() > 1 ? arguments.at(1) : QStringLiteral("sim");
    std::unique_ptr<EmulatedMonitor> emulator;
    if (kind == QLatin1String("emulator"))
        emulator = std::make_unique<EmulatedMonitor>();
    const std::shared_ptr<TaggingMonitor> monitor = chosenMonitor(kind, emulator.get());
    if (!monitor) {
        std::fprintf(stderr, "bench_readingage: no monitor \"%s\" (sim, emulator or slow)\n",
            qPrintable(kind));
        return 1;
    }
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

    std::printf("age of the reading on the gauge (%s): %zu paints over %d s, poll period %.1f ms"
                "\n\n",
        qPrintable(kind), ages.size(), seconds, period);
    std::printf("%-44s %12s   %10s\n", "figure", "measured", "bound");
    if (kind == QLatin1String("slow")) {
        // A monitor slower than a tick: one command per tick, neither piling up nor spinning.
        const bool onceATick = period >= kTickMilliseconds - 1 && period <= kTickMilliseconds * 1.1;
        std::printf("%-44s %9.1f ms   %s  %s\n", "mean poll period", period, "about one tick",
            onceATick ? "ok" : "MISSED");
    } else {
        printFigure("median age", median(ages), kMedianAgeGoal);
        printFigure("worst age", *std::max_element(ages.begin(), ages.end()), kWorstAgeGoal);
    }
    printFigure("worst stop request to the thread's end",
        *std::max_element(stops.begin(), stops.end()), kTickMilliseconds);
    return 0;
}
