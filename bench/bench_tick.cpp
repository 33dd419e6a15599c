// SPDX-License-Identifier: GPL-3.0-or-later
// One tick of a running challenge that shows a new reading, the gauge's and the number's repaint
// included, against a tick that only sets a label's text and repaints it.

#include "app/powerholddialog.h"
#include "offscreenplatform.h"
#include "paintcounter.h"
#include "ratioreporter.h"
#include "tickbenchmark.h"

#include <QApplication>

#include <memory>

namespace {

constexpr double kTickGoal = 3.0;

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

// The label tick twice: back to back, as the figures before had it, and after the same wait as
// the challenge's tick. A tick of the program comes after half a second of other work, and while
// the tick above waits for the poll thread, the machine runs other threads and programs: its
// tick begins with the caches holding little of what it needs. The floor that waits as it does
// begins the same way.
void registerLabelTick(PowerholdDialog *challenge)
{
    auto window = std::make_shared<LabelTickWindow>();
    auto counter = std::make_shared<PaintCounter>(window->label());
    counter->waitForPaint(0);
    benchmark::RegisterBenchmark("tick/label", [window, counter](benchmark::State &state) {
        for (auto _ : state) {
            const int painted = counter->count();
            window->nextText();
            if (!counter->waitForPaint(painted)) {
                state.SkipWithError("the label was not repainted");
                break;
            }
        }
    });
    benchmark::RegisterBenchmark(
        "tick/label-waiting", [window, counter, challenge](benchmark::State &state) {
            for (auto _ : state) {
                state.PauseTiming();
                TickBenchmark::awaitNextReading(*challenge);
                state.ResumeTiming();
                const int painted = counter->count();
                window->nextText();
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
    std::unique_ptr<PowerholdDialog> window
        = TickBenchmark::runningChallengeOnTaggedRower("bench_tick");
    if (!window)
        return 1;
    registerChallengeTick(window.get());
    registerLabelTick(window.get());
    return runBenchmarks(argc, argv,
        { RatioGoal::timeAtMost(
              "tick in a running challenge", "tick/gameon", "tick/label-waiting", kTickGoal),
            RatioGoal::timeAtMost("  the same against the label tick back to back", "tick/gameon",
                "tick/label", 0) });
}
