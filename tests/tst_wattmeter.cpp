// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/wattmeter.h"
#include "widgets/wattmeterscale.h"

#include <QImage>
#include <QTest>

namespace {

constexpr QRgb kPaleRed = 0xFFFF9999;
constexpr QRgb kPaleYellow = 0xFFFFFF99;
constexpr QRgb kPaleGreen = 0xFF99FF99;
constexpr QRgb kBarRed = 0xFFFF0000;
constexpr QRgb kBarYellow = 0xFFFFFF00;
constexpr QRgb kBarGreen = 0xFF00FF00;
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kBackground = 0xFF123456; // anything the gauge never paints

constexpr int kWidth = 350;
constexpr int kHeight = 400;
constexpr int kColumn = 250; // a column inside the scale, clear of the frame

// Paints the gauge into an image filled with kBackground, as it would appear on screen.
QImage paintGauge(int target, int watts, int width = kWidth, int height = kHeight)
{
    WattMeter meter;
    meter.resize(width, height);
    meter.setTarget(target);
    meter.setWatts(watts);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(kBackground);
    meter.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QRgb pixel(const QImage &image, int y)
{
    return image.pixel(kColumn, y);
}

} // namespace

class TestWattMeter : public QObject
{
    Q_OBJECT

private slots:
    void upperWatts_data();
    void upperWatts();
    void bar_data();
    void bar();
    void barAboveTheScale();
    void emptyGaugeShowsPaleZonesAndLevelLines();
    void leftColumnHoldsOnlyText();
    void oddHeightMovesLevels();
    void degenerateTargetsPaintSafely_data();
    void degenerateTargetsPaintSafely();
    void properties();
};

void TestWattMeter::upperWatts_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("upper");
    QTest::newRow("80") << 80 << 92;
    QTest::newRow("100 truncates 114.99") << 100 << 114;
    QTest::newRow("200") << 200 << 229;
    QTest::newRow("347") << 347 << 399;
    QTest::newRow("348 reaches the top") << 348 << 400;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("6 equals its target") << 6 << 6;
}

void TestWattMeter::upperWatts()
{
    QFETCH(int, target);
    QFETCH(int, upper);
    WattMeter meter;
    meter.setTarget(target);
    QCOMPARE(meter.target(), target);
    QCOMPARE(meter.upperWatts(), upper);
}

void TestWattMeter::bar_data()
{
    QTest::addColumn<int>("watts");
    QTest::addColumn<int>("barTop"); // first row of the bar's own colour
    QTest::addColumn<QRgb>("barColour");
    QTest::addColumn<QRgb>("aboveColour"); // pale zone just above the marker

    // Target 80 at 350 x 400: target line at row 267, upper line at 200.
    QTest::newRow("40") << 40 << 333 << kBarRed << kPaleRed;
    QTest::newRow("79 one row below the target line") << 79 << 268 << kBarRed << kPaleYellow;
    QTest::newRow("80 fills the red zone") << 80 << 267 << kBarRed << kPaleYellow;
    QTest::newRow("86") << 86 << 233 << kBarYellow << kPaleYellow;
    QTest::newRow("92 fills the yellow zone") << 92 << 200 << kBarYellow << kPaleGreen;
    QTest::newRow("150") << 150 << 162 << kBarGreen << kPaleGreen;
}

void TestWattMeter::bar()
{
    QFETCH(int, watts);
    QFETCH(int, barTop);
    QFETCH(QRgb, barColour);
    QFETCH(QRgb, aboveColour);

    const WattMeterScale scale = wattMeterScale(kHeight, 80, 92, 400);
    QCOMPARE(wattMeterBarTop(watts, 80, 92, kHeight, scale), barTop);

    const QImage image = paintGauge(80, watts);
    // The 2-pixel marker sits on the bar's top; the bar's colour shows just below it and the
    // pale zone just above.
    QCOMPARE(pixel(image, barTop - 1) == kGrey || pixel(image, barTop) == kGrey, true);
    QCOMPARE(pixel(image, barTop + 2), barColour);
    QCOMPARE(pixel(image, barTop - 3), aboveColour);
    QCOMPARE(pixel(image, kHeight - 5), kBarRed);
}

void TestWattMeter::barAboveTheScale()
{
    const WattMeterScale scale = wattMeterScale(kHeight, 80, 92, 400);
    QCOMPARE(wattMeterBarTop(400, 80, 92, kHeight, scale), 0);
    QCOMPARE(wattMeterBarTop(500, 80, 92, kHeight, scale), -64);
    for (const int watts : { 400, 500 }) {
        const QImage image = paintGauge(80, watts);
        QCOMPARE(pixel(image, 3), kBarGreen);
        QCOMPARE(pixel(image, 150), kBarGreen);
    }
}

void TestWattMeter::emptyGaugeShowsPaleZonesAndLevelLines()
{
    const QImage image = paintGauge(80, 0);
    QCOMPARE(pixel(image, 300), kPaleRed);
    QCOMPARE(pixel(image, 230), kPaleYellow);
    QCOMPARE(pixel(image, 100), kPaleGreen);
    QCOMPARE(pixel(image, 267), kGrey);
    QCOMPARE(pixel(image, 200), kGrey);
    // The frame covers the top row, where the marker of an empty gauge lies.
    QCOMPARE(pixel(image, 0), 0xFF000000);
    QCOMPARE(pixel(image, kHeight - 2), 0xFF000000);
}

void TestWattMeter::leftColumnHoldsOnlyText()
{
    const QImage image = paintGauge(80, 150);
    int textPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < 153; ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == kBackground)
                continue;
            // Text pixels are black or the antialiased greys between black and the background.
            QVERIFY2(qRed(p) <= qRed(kBackground) && qGreen(p) <= qGreen(kBackground)
                             && qBlue(p) <= qBlue(kBackground),
                     qPrintable(QString::asprintf("pixel %d,%d is #%08x", x, y, p)));
            ++textPixels;
        }
    }
    QVERIFY(textPixels > 0);
    // The four labels sit at the top, the upper level, the target and the bottom.
    const auto rowHasInk = [&image](int top) {
        for (int y = top; y < top + 30; ++y)
            for (int x = 0; x < 150; ++x)
                if (image.pixel(x, y) != kBackground)
                    return true;
        return false;
    };
    QVERIFY(rowHasInk(0));
    QVERIFY(rowHasInk(200 - 15));
    QVERIFY(rowHasInk(267 - 15));
    QVERIFY(rowHasInk(kHeight - 30));
}

void TestWattMeter::oddHeightMovesLevels()
{
    const WattMeterScale scale = wattMeterScale(401, 80, 92, 400);
    QCOMPARE(scale.targetY, 268);
    QCOMPARE(scale.upperY, 201);
    const QImage image = paintGauge(80, 0, kWidth, 401);
    QCOMPARE(image.pixel(kColumn, 268), kGrey);
    QCOMPARE(image.pixel(kColumn, 201), kGrey);
}

void TestWattMeter::degenerateTargetsPaintSafely_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("watts");
    QTest::addColumn<QRgb>("top"); // colour just below the frame's top
    QTest::addColumn<QRgb>("middle"); // colour in the yellow zone

    // Target 0: every reading, 0 included, reaches the upper level, so red and yellow are full.
    QTest::newRow("target 0, 0 W") << 0 << 0 << kPaleGreen << kBarYellow;
    QTest::newRow("target 0, 200 W") << 0 << 200 << kPaleGreen << kBarYellow;
    // Targets 1 to 6 have a yellow band of zero span.
    QTest::newRow("target 3, 2 W") << 3 << 2 << kPaleGreen << kPaleYellow;
    QTest::newRow("target 3, 3 W") << 3 << 3 << kPaleGreen << kBarYellow;
    QTest::newRow("target 3, 500 W") << 3 << 500 << kBarGreen << kBarYellow;
    // From 348 W the green band has no span: above the upper level it shows full.
    QTest::newRow("target 348, 400 W") << 348 << 400 << kPaleGreen << kBarYellow;
    QTest::newRow("target 348, 401 W") << 348 << 401 << kBarGreen << kBarYellow;
    QTest::newRow("target 399, 420 W") << 399 << 420 << kPaleGreen << kPaleYellow;
    QTest::newRow("target 399, 459 W") << 399 << 459 << kBarGreen << kBarYellow;
    QTest::newRow("target 399, huge reading") << 399 << INT_MAX << kBarGreen << kBarYellow;
    QTest::newRow("target 80, huge reading") << 80 << INT_MAX << kBarGreen << kBarYellow;
    QTest::newRow("target 80, negative reading") << 80 << -50 << kPaleGreen << kPaleYellow;
}

void TestWattMeter::degenerateTargetsPaintSafely()
{
    QFETCH(int, target);
    QFETCH(int, watts);
    QFETCH(QRgb, top);
    QFETCH(QRgb, middle);
    const QImage image = paintGauge(target, watts);
    QCOMPARE(pixel(image, 5), top);
    QCOMPARE(pixel(image, 230), middle);
}

void TestWattMeter::properties()
{
    WattMeter meter;
    QCOMPARE(meter.sizeHint(), QSize(150, 400));
    QCOMPARE(meter.property("target").toInt(), 80);
    QVERIFY(meter.setProperty("watts", 123));
    QVERIFY(meter.setProperty("target", 100));
    QCOMPARE(meter.watts(), 123);
    QCOMPARE(meter.upperWatts(), 114);
    QCOMPARE(meter.maxWatts(), 400);
}

QTEST_MAIN(TestWattMeter)
#include "tst_wattmeter.moc"
