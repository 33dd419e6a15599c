// SPDX-License-Identifier: GPL-3.0-or-later
// Counts instructions rather than time, under callgrind, for the figures whose ratio a change can
// spoil unnoticed: one tick of a running challenge against the label tick, and one paint of the
// gauge at 350 x 400 against a fill of the same area. tools/countinstructions.sh runs it under
// valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no and reads the counts; each
// count is dumped under the name "<what> <iterations>". Outside valgrind it counts nothing, but
// still drives the same ticks and paints.

#include "app/powerholddialog.h"
#include "gaugeimage.h"
#include "offscreenplatform.h"
#include "paintcounter.h"
#include "taggingmonitor.h"
#include "tickbenchmark.h"
#include "widgets/wattmeter.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kTicks = 20;
constexpr int kPaints = 20;
constexpr int kWarmUpTicks = 5;
constexpr QSize kGaugeSize(350, 400);
constexpr int kTarget = 80;
constexpr int kGreenWatts = 150;

// Runs `once` the given number of times, `before` first each time outside the count, and dumps
// the instructions that `once` ran on this thread under the name "<name> <times>". False as soon
// as `once` fails.
bool count(const char *name, int times, const std::function<bool()> &once,
    const std::function<void()> &before = {})
{
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < times; ++i) {
        if (before)
            before();
        CALLGRIND_TOGGLE_COLLECT;
        const bool done = once();
        CALLGRIND_TOGGLE_COLLECT;
        if (!done) {
            std::fprintf(stderr, "bench_instructions: %s failed\n", name);
            return false;
        }
    }
    const std::string dump = std::string(name) + " " + std::to_string(times);
    CALLGRIND_DUMP_STATS_AT(dump.c_str());
    return true;
}

// Draws a label once with each text that the counted ticks may show, then gives it back its
// text. The first time a glyph is drawn (and, in the number, the first time its outline is), it
// is rasterised and kept: a running program does that within its first minute and never again,
// and the count is of a tick after that. Counting the first times too would make each count
// depend on which readings the poll thread happened to bring.
void drawEveryNumber(QLabel &label)
{
    const QString shown = label.text();
    QImage image(label.size(), QImage::Format_RGB32);
    for (int watts = TaggingMonitor::kFirstTag;
         watts < TaggingMonitor::kFirstTag + TaggingMonitor::kTagCount; ++watts) {
        label.setText(QString::number(watts));
        label.render(&image);
    }
    label.setText(shown);
}

bool countTicks(PowerholdDialog &window)
{
    const PaintCounter gaugePaints(window.wattmeter);
    const auto newReading = [&window] { TickBenchmark::awaitNewReading(window); };
    const auto tick = [&window, &gaugePaints] {
        const int painted = gaugePaints.count();
        TickBenchmark::keepRowing(window);
        TickBenchmark::tick(window);
        return gaugePaints.waitForPaint(painted) && TickBenchmark::gameOn(window);
    };
    if (!count("warm-up", kWarmUpTicks, tick, newReading)
        || !count("tick/gameon", kTicks, tick, newReading))
        return false;

    LabelTickWindow labelWindow;
    drawEveryNumber(*labelWindow.label());
    const PaintCounter labelPaints(labelWindow.label());
    labelPaints.waitForPaint(0);
    const auto labelTick = [&labelWindow, &labelPaints] {
        const int painted = labelPaints.count();
        labelWindow.nextText();
        return labelPaints.waitForPaint(painted);
    };
    return count("warm-up", kWarmUpTicks, labelTick) && count("tick/label", kTicks, labelTick);
}

bool countGaugePaints()
{
    WattMeter meter;
    meter.resize(kGaugeSize);
    meter.setTarget(kTarget);
    meter.setWatts(kGreenWatts);
    const std::shared_ptr<QImage> image = screenImage(kGaugeSize);
    // The first paint loads the fonts, once per program run.
    meter.render(image.get(), QPoint(), QRegion(), QWidget::DrawChildren);
    const auto paint = [&meter, &image] {
        paintBeneathGauge(*image);
        meter.render(image.get(), QPoint(), QRegion(), QWidget::DrawChildren);
        return true;
    };
    const auto fill = [&image] {
        QPainter painter(image.get());
        painter.fillRect(image->rect(), QColor(kGaugeBackground));
        return true;
    };
    return count("paint/gauge/350x400/green", kPaints, paint)
        && count("paint/floor/350x400", kPaints, fill);
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication application(argc, argv);
    std::unique_ptr<PowerholdDialog> window
        = TickBenchmark::runningChallengeOnTaggedRower("bench_instructions");
    if (!window)
        return 1;
    drawEveryNumber(*window->currentWattsLabel);
    // Everything before is set-up, run without instrumentation for speed.
    CALLGRIND_START_INSTRUMENTATION;
    const bool counted = countTicks(*window) && countGaugePaints();
    CALLGRIND_STOP_INSTRUMENTATION;
    return counted ? 0 : 1;
}
