// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/wattmeter.h"
#include "widgets/wattmeterscale.h"

#include <QAccessible>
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
// The frame's lines, three pixels wide, cover two rows at the top and three at the foot.
constexpr int kFrameTopRows = 2;
constexpr int kFrameBottomRows = 3;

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
    void emptyGaugeShowsPaleZonesAndLevelLines();
    void leftColumnHoldsOnlyText();
    void oddHeightMovesLevels();
    void degenerateTargetsPaintSafely_data();
    void degenerateTargetsPaintSafely();
    void properties();
    void screenReaderReadsThePower();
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
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("watts");
    QTest::addColumn<int>("barTop"); // the marker's lower row; the bar's own colour starts below

    // Target 80 at 350 x 400: target line at row 267, upper line at 200.
    QTest::newRow("0 shows no bar") << kHeight << 0 << 0;
    QTest::newRow("40") << kHeight << 40 << 333;
    QTest::newRow("79 one row below the target line") << kHeight << 79 << 268;
    QTest::newRow("80 fills the red zone") << kHeight << 80 << 267;
    QTest::newRow("86") << kHeight << 86 << 233;
    QTest::newRow("92 fills the yellow zone") << kHeight << 92 << 200;
    QTest::newRow("150") << kHeight << 150 << 162;
    QTest::newRow("400 reaches the top") << kHeight << 400 << 0;
    QTest::newRow("500 reaches past the top") << kHeight << 500 << -64;
    // An odd height: target line at 268, upper line at 201.
    QTest::newRow("86 at height 401") << 401 << 86 << 234;
    QTest::newRow("150 at height 401") << 401 << 150 << 163;
}

// Every row of a column inside the scale, between the frame's top and bottom edges: the pale
// zones above the bar's marker, the zones' bar colours below it, the level lines over both.
void TestWattMeter::bar()
{
    QFETCH(int, height);
    QFETCH(int, watts);
    QFETCH(int, barTop);

    const int targetY = height - height / 3;
    const int upperY = height - height / 2;
    const WattMeterScale scale = wattMeterScale(height, 80, 92, 400);
    QCOMPARE(scale.targetY, targetY);
    QCOMPARE(scale.upperY, upperY);
    QCOMPARE(wattMeterBarTop(watts, 80, 92, height, scale), barTop);

    const QImage image = paintGauge(80, watts, kWidth, height);
    const bool hasBar = watts > 0;
    for (int y = kFrameTopRows; y < height - kFrameBottomRows; ++y) {
        QRgb expected = 0;
        if (y == targetY || y == upperY || y == barTop - 1 || y == barTop)
            expected = kGrey;
        else if (hasBar && y > barTop)
            expected = y >= targetY ? kBarRed : y >= upperY ? kBarYellow : kBarGreen;
        else
            expected = y >= targetY ? kPaleRed : y >= upperY ? kPaleYellow : kPaleGreen;
        QVERIFY2(pixel(image, y) == expected,
            qPrintable(
                QString::asprintf("row %d is #%08x, not #%08x", y, pixel(image, y), expected)));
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

// A screen reader finds the gauge by its name and reads the power as its value on the scale of
// 0 to 400 watts, as it would a progress bar's; it cannot set the power.
void TestWattMeter::screenReaderReadsThePower()
{
    WattMeter meter;
    QAccessibleInterface *gauge = QAccessible::queryAccessibleInterface(&meter);
    QVERIFY(gauge);
    QCOMPARE(gauge->role(), QAccessible::ProgressBar);
    QCOMPARE(gauge->text(QAccessible::Name), QStringLiteral("Power"));
    QAccessibleValueInterface *value = gauge->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 400);
    QCOMPARE(value->currentValue().toInt(), 0);
    for (int watts : { 86, 500, 0 }) {
        meter.setWatts(watts);
        QCOMPARE(value->currentValue().toInt(), watts);
    }
    meter.setWatts(120);
    value->setCurrentValue(7);
    QCOMPARE(meter.watts(), 120);
    QCOMPARE(value->currentValue().toInt(), 120);
}

QTEST_MAIN(TestWattMeter)
#include "tst_wattmeter.moc"
