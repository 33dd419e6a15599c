// SPDX-License-Identifier: GPL-3.0-or-later
// What one paint of the gauge costs, as a plain figure beside the floor of painting anything at
// all: one fillRect of the whole widget area into the same image. The gauge repaints whole on
// every reading, twice a second, so a paint of 100 us takes 0.02 % of one core. No goal: no rower
// can feel the difference between that and the floor.
//
// The gauge does not paint the column of its labels: in the window, the window's background is
// painted beneath it before each paint. Each paint here first fills that column again with the
// background, and counts it, so that the labels never land on what the last paint left there.

#include "gaugeimage.h"
#include "offscreenplatform.h"
#include "ratioreporter.h"
#include "widgets/fontsubstitutions.h"
#include "widgets/wattmeter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

namespace {

constexpr int kTarget = 80;

struct GaugeSize
{
    const char *name;
    QSize size;
};

// The window's smallest gauge, and the gauge on a large screen.
constexpr GaugeSize kSizes[] = {
    { "350x400", QSize(350, 400) },
    { "1600x1000", QSize(1600, 1000) },
};

struct Reading
{
    const char *zone;
    int watts;
};

// Against the 80 W target: no bar, and a bar ending in each of the three zones.
constexpr Reading kReadings[] = {
    { "zero", 0 },
    { "red", 40 },
    { "yellow", 86 },
    { "green", 150 },
};

void registerPaint(const std::string &name, QSize size, int watts)
{
    auto meter = std::make_shared<WattMeter>();
    meter->resize(size);
    meter->setTarget(kTarget);
    meter->setWatts(watts);
    auto image = screenImage(size);
    // The first paint loads the fonts, once per program run: not what a tick pays.
    meter->render(image.get(), QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::RegisterBenchmark(name.c_str(), [meter, image](benchmark::State &state) {
        for (auto _ : state) {
            paintBeneathGauge(*image);
            meter->render(image.get(), QPoint(), QRegion(), QWidget::DrawChildren);
        }
    });
}

void registerFloor(const std::string &name, QSize size)
{
    auto image = screenImage(size);
    benchmark::RegisterBenchmark(name.c_str(), [image](benchmark::State &state) {
        const QRect area(QPoint(0, 0), image->size());
        for (auto _ : state) {
            QPainter painter(image.get());
            painter.fillRect(area, QColor(kGaugeBackground));
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication application(argc, argv);
    registerFontSubstitutions();

    std::vector<RatioGoal> figures;
    for (const GaugeSize &size : kSizes) {
        const std::string floor = std::string("paint/floor/") + size.name;
        registerFloor(floor, size.size);
        for (const Reading &reading : kReadings) {
            const std::string suffix = std::string(size.name) + "/" + reading.zone;
            const std::string gauge = "paint/gauge/" + suffix;
            registerPaint(gauge, size.size, reading.watts);
            figures.push_back(RatioGoal::timeAtMost("gauge paint " + suffix, gauge, floor, 0));
        }
    }
    return runBenchmarks(argc, argv, figures);
}
