// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge's paint against the floor of painting anything at all: one fillRect of the whole
// widget area into the same image. Also measures the plain step-by-step rendering of the gauge,
// which is what the paint would cost without its savings, and the floor of the gauge's own
// pixels: the column of the labels, the scale, its lines and its frame filled once each and the
// four labels drawn as the gauge draws them, with no widget around them.
//
// The gauge does not paint the column of its labels: in the window, the window's background is
// painted beneath it before each whole paint. Each paint here first fills that column again
// with the background, and counts it, so that the labels never land on what the last paint
// left there.

#include "gaugeimage.h"
#include "offscreenplatform.h"
#include "ratioreporter.h"
#include "tests/referencewattmeter.h"
#include "widgets/fontsubstitutions.h"
#include "widgets/wattmeter.h"
#include "widgets/wattmeterlabel.h"
#include "widgets/wattmeterscale.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace {

constexpr int kTarget = 80;
constexpr QRgb kBackground = kGaugeBackground;

struct GaugeSize
{
    const char *name;
    QSize size;
    double goal; // the gauge's paint at most this many times the floor
};

constexpr GaugeSize kSizes[] = {
    { "350x400", QSize(350, 400), 5.0 },
    { "1600x1000", QSize(1600, 1000), 2.0 },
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

constexpr int kScaleLeft = 155;

template <typename Meter> void registerPaint(const std::string &name, QSize size, int watts)
{
    auto meter = std::make_shared<Meter>();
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

void registerPixelFloor(const std::string &name, QSize size)
{
    constexpr int kTextWidth = 150;
    constexpr int kTextHeight = 30;
    auto image = screenImage(size);
    auto labels = std::make_shared<std::array<WattMeterLabel, 4>>();
    const QFont font(QStringLiteral("Impact"), 20);
    const WattMeterScale scale = wattMeterScale(size.height(), kTarget, 92, 400);
    const int w = size.width();
    const int h = size.height();
    const auto paint = [=] {
        QPainter painter(image.get());
        painter.fillRect(QRect(0, 0, kScaleLeft - 1, h), QColor(kBackground));
        painter.fillRect(QRect(kScaleLeft, 0, w - kScaleLeft, h), QColor(0xFF99FF99));
        for (const int y : { scale.targetY, scale.upperY, h / 2 })
            painter.fillRect(QRect(kScaleLeft, y, w - kScaleLeft, 1), QColor(0xFF808080));
        for (const QRect side : { QRect(154, 0, 3, h), QRect(154, h - 3, w - 154, 3),
                 QRect(w - 3, 0, 3, h), QRect(154, 0, w - 154, 2) })
            painter.fillRect(side, QColor(0xFF000000));
        painter.setFont(font);
        painter.setPen(QColor(0xFF000000));
        const auto box = [](int top) { return QRect(0, top, kTextWidth, kTextHeight); };
        (*labels)[0].draw(
            painter, box(scale.targetY - kTextHeight / 2), QStringLiteral("80 Watts"));
        (*labels)[1].draw(painter, box(scale.upperY - kTextHeight / 2), QStringLiteral("92 Watts"));
        (*labels)[2].draw(painter, box(h - kTextHeight), QStringLiteral("0 Watts"));
        (*labels)[3].draw(painter, box(0), QStringLiteral("400 Watts"));
    };
    paint();
    benchmark::RegisterBenchmark(name.c_str(), [paint](benchmark::State &state) {
        for (auto _ : state)
            paint();
    });
}

void registerFloor(const std::string &name, QSize size)
{
    auto image = screenImage(size);
    benchmark::RegisterBenchmark(name.c_str(), [image](benchmark::State &state) {
        const QRect area(QPoint(0, 0), image->size());
        for (auto _ : state) {
            QPainter painter(image.get());
            painter.fillRect(area, QColor(kBackground));
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication application(argc, argv);
    registerFontSubstitutions();

    std::vector<RatioGoal> goals;
    for (const GaugeSize &size : kSizes) {
        const std::string floor = std::string("paint/floor/") + size.name;
        const std::string pixelFloor = std::string("paint/gaugepixels/") + size.name;
        registerFloor(floor, size.size);
        registerPixelFloor(pixelFloor, size.size);
        goals.push_back(RatioGoal::timeAtMost(
            std::string("gauge's pixels alone ") + size.name, pixelFloor, floor, 0));
        for (const Reading &reading : kReadings) {
            const std::string suffix = std::string(size.name) + "/" + reading.zone;
            const std::string gauge = "paint/gauge/" + suffix;
            const std::string straight = "paint/straight/" + suffix;
            registerPaint<WattMeter>(gauge, size.size, reading.watts);
            registerPaint<ReferenceWattMeter>(straight, size.size, reading.watts);
            goals.push_back(
                RatioGoal::timeAtMost("gauge paint " + suffix, gauge, floor, size.goal));
            goals.push_back(
                RatioGoal::timeAtMost("straight paint " + suffix, straight, floor, size.goal));
            goals.push_back(RatioGoal::timeAtMost(
                "  gauge paint against its pixels alone", gauge, pixelFloor, 0));
        }
    }
    return runBenchmarks(argc, argv, goals);
}
