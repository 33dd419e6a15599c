// SPDX-License-Identifier: GPL-3.0-or-later
// Counts instructions rather than time, under callgrind, for the figure whose ratio a change can
// spoil unnoticed: one paint of the gauge at 350 x 400 against a fill of the same area.
// tools/countinstructions.sh runs it under valgrind --tool=callgrind --instr-atstart=no
// --collect-atstart=no and reads the counts; each count is dumped under the name
// "<what> <iterations>". Outside valgrind it counts nothing, but still drives the same paints.

#include "gaugeimage.h"
#include "offscreenplatform.h"
#include "widgets/wattmeter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kPaints = 20;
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
    // Everything before is set-up, run without instrumentation for speed.
    CALLGRIND_START_INSTRUMENTATION;
    const bool counted = countGaugePaints();
    CALLGRIND_STOP_INSTRUMENTATION;
    return counted ? 0 : 1;
}
