// SPDX-License-Identifier: GPL-3.0-or-later
// One tick of a running challenge that shows a new reading, the gauge's and the number's repaint
// included, against a tick that only sets a label's text and repaints it.

#include "app/fontsubstitutions.h"
#include "app/powerholddialog.h"
#include "benchsession.h"
#include "configurationanswer.h"
#include "monitorlib/monitorlibrary.h"
#include "offscreenplatform.h"
#include "paintcounter.h"
#include "ratioreporter.h"
#include "taggingmonitor.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr double kTickGoal = 3.0;
constexpr int kSetUpTickMilliseconds = 100;
constexpr int kSetUpMilliseconds = 15000;
constexpr int kNumberPointSize = 48;
// The monitor is polled this often here, so that every tick can show a new reading.
constexpr std::chrono::milliseconds kQuickPolls { 1 };

} // namespace

// Reaches into the main window for what a benchmark needs and a rower cannot do.
class TickBenchmark
{
public:
    static bool gameOn(const PowerholdDialog &window) { return window.appState == APPSTATE_GAMEON; }
    // Ticks come here much faster than the monitor is polled, so the distance seldom moves
    // between two of them; without this the challenge would end at the sixth such tick.
    static void keepRowing(PowerholdDialog &window) { window.stalledTicks = 0; }
    static void tick(PowerholdDialog &window)
    {
        QMetaObject::invokeMethod(&window, "updateCurrentWatts");
    }
    // Before the poll thread starts.
    static void pollQuickly(PowerholdDialog &window)
    {
        window.erg.pollThread.setPollInterval(kQuickPolls);
    }
    // Waits for the poll thread to store a power other than the one shown.
    static void awaitNewReading(const PowerholdDialog &window)
    {
        const QString shown = window.currentWattsLabel->text();
        while (QString::number(window.erg.pollThread.power()) == shown)
            QThread::yieldCurrentThread();
    }
};

namespace {

// The main window against the simulated rower, ticked by hand until the challenge runs.
std::unique_ptr<PowerholdDialog> runningChallenge()
{
    answerConfiguration();
    auto window = std::make_unique<PowerholdDialog>(nullptr, false);
    window->findChild<QTimer *>()->stop();
    TickBenchmark::pollQuickly(*window);
    window->showMaximized();
    QElapsedTimer clock;
    clock.start();
    while (!TickBenchmark::gameOn(*window) && clock.elapsed() < kSetUpMilliseconds) {
        TickBenchmark::tick(*window);
        QCoreApplication::processEvents();
        QThread::msleep(kSetUpTickMilliseconds);
    }
    if (!TickBenchmark::gameOn(*window))
        return nullptr;
    return window;
}

void registerChallengeTick(PowerholdDialog *window)
{
    auto counter = std::make_shared<PaintCounter>(window->wattmeter);
    benchmark::RegisterBenchmark("tick/gameon", [window, counter](benchmark::State &state) {
        for (auto _ : state) {
            state.PauseTiming();
            TickBenchmark::awaitNewReading(*window);
            state.ResumeTiming();
            const int painted = counter->count();
            TickBenchmark::keepRowing(*window);
            TickBenchmark::tick(*window);
            if (!counter->waitForPaint(painted) || !TickBenchmark::gameOn(*window)) {
                state.SkipWithError("the gauge was not repainted in a running challenge");
                break;
            }
        }
    });
}

// A window with one label, as large as the current-watts number, whose text changes every tick.
void registerLabelTick()
{
    auto window = std::make_shared<QDialog>();
    auto *label = new QLabel(QStringLiteral("100"), window.get());
    label->setFont(QFont(QStringLiteral("Impact"), kNumberPointSize));
    label->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(window.get()))->addWidget(label);
    window->show();
    auto counter = std::make_shared<PaintCounter>(label);
    counter->waitForPaint(0);
    benchmark::RegisterBenchmark("tick/label", [window, label, counter](benchmark::State &state) {
        for (auto _ : state) {
            const int painted = counter->count();
            // A text of the same length, but never the one shown, which would not be repainted.
            const int watts = label->text().toInt();
            label->setText(QString::number(watts == 199 ? 100 : watts + 1));
            if (!counter->waitForPaint(painted)) {
                state.SkipWithError("the label was not repainted");
                break;
            }
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication application(argc, argv);
    registerFontSubstitutions();
    // The simulated rower, each reply's power one watt up from the last one's.
    std::string error;
    installMonitorBackend(
        std::make_shared<TaggingMonitor>(*RowingSession::parse(benchSessionText(), error)));

    std::unique_ptr<PowerholdDialog> window = runningChallenge();
    if (!window) {
        std::fprintf(stderr, "bench_tick: the challenge did not begin\n");
        return 1;
    }
    registerChallengeTick(window.get());
    registerLabelTick();
    return runBenchmarks(argc, argv,
        { RatioGoal::timeAtMost(
            "tick in a running challenge", "tick/gameon", "tick/label", kTickGoal) });
}
