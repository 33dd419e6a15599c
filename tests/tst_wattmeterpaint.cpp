// SPDX-License-Identifier: GPL-3.0-or-later
#include "referencewattmeter.h"
#include "widgets/fontsubstitutions.h"
#include "widgets/wattmeter.h"
#include "widgets/wattmeterscale.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace {

constexpr QRgb kBackground = 0xFF123456; // anything the gauge never paints

struct Gauges
{
    WattMeter meter;
    ReferenceWattMeter reference;

    void resize(QSize size)
    {
        meter.resize(size);
        reference.resize(size);
    }
    void setTarget(int target)
    {
        meter.setTarget(target);
        reference.setTarget(target);
    }
    void setWatts(int watts)
    {
        meter.setWatts(watts);
        reference.setWatts(watts);
    }
};

QImage rendered(QWidget &widget, QImage::Format format)
{
    QImage image(widget.size(), format);
    image.fill(kBackground);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The first pixel where the two images differ, for the failure message.
QString firstDifference(const QImage &actual, const QImage &expected)
{
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QString::asprintf("pixel %d,%d is #%08x, the plain rendering's #%08x", x, y,
                    actual.pixel(x, y), expected.pixel(x, y));
        }
    }
    return QStringLiteral("the images differ in size or format");
}

// The two gauges as children of two windows alike, as the gauge is in the main window, where
// a resize repaints only what it uncovers.
struct GaugeWindows
{
    QWidget meterWindow;
    QWidget referenceWindow;
    Gauges gauges;

    GaugeWindows()
    {
        for (QWidget *window : { &meterWindow, &referenceWindow })
            window->resize(400, 520);
        gauges.meter.setParent(&meterWindow);
        gauges.reference.setParent(&referenceWindow);
        gauges.meter.move(20, 10);
        gauges.reference.move(20, 10);
    }
};

QImage onScreen(QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage();
}

// Where the two windows differ on the screen, once the plain gauge's window shows its latest
// paint (the plain gauge repaints whole on every reading); empty when they are the same.
QString screenDifference(GaugeWindows &windows)
{
    const bool settled = QTest::qWaitFor([&windows] {
        return onScreen(windows.referenceWindow) == windows.referenceWindow.grab().toImage();
    });
    if (!settled)
        return QStringLiteral("the plain gauge's window does not show its latest paint");
    const QImage actual = onScreen(windows.meterWindow);
    const QImage expected = onScreen(windows.referenceWindow);
    return actual == expected ? QString() : firstDifference(actual, expected);
}

#define COMPARE_SCREENS(windows)                                                                   \
    do {                                                                                           \
        const QString difference = screenDifference(windows);                                      \
        QVERIFY2(difference.isEmpty(), qPrintable(difference));                                    \
    } while (false)

#define COMPARE_PIXELS(actual, expected)                                                           \
    do {                                                                                           \
        const QImage a = (actual);                                                                 \
        const QImage e = (expected);                                                               \
        QVERIFY2(a == e, qPrintable(firstDifference(a, e)));                                       \
    } while (false)

} // namespace

// The gauge keeps what it can from one paint to the next and skips what would be painted over;
// whatever it does, every pixel must be the one that the plain step-by-step rendering gives.
class TestWattMeterPaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsPlainRendering_data();
    void sameAsPlainRendering();
    void sameAfterResizes();
    void sameAfterNewTargets();
    void sameAnywhereOnTheDevice();
    void sameInEveryImageFormat_data();
    void sameInEveryImageFormat();
    void sameThroughAScaledPainter_data();
    void sameThroughAScaledPainter();
    void sameRightToLeft();
    void sameOnChangingBackgrounds();
    void screenFollowsTargetsAndResizes();
    void screenFollowsEveryReading();
    void screenFollowsTheWindowsColour();
    void rowsAsPainted_data();
    void rowsAsPainted();
};

// The gauge asks for the face that stands in for "Impact", and the plain rendering asks for
// "Impact" through the substitutions, as the program's windows do.
void TestWattMeterPaint::initTestCase()
{
    registerFontSubstitutions();
}

void TestWattMeterPaint::sameAsPlainRendering_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("target");

    // The window's smallest gauge, an odd height, a large screen, scales too narrow or too
    // short for their texts, and a scale with no width at all.
    const QList<QSize> sizes = { QSize(350, 400), QSize(351, 401), QSize(160, 97), QSize(155, 400),
        QSize(120, 300), QSize(350, 2), QSize(350, 1) };
    for (const QSize size : sizes) {
        for (const int target : { 80, 0, 3, 100, 348, 399 }) {
            QTest::addRow("%dx%d target %d", size.width(), size.height(), target) << size << target;
        }
    }
    QTest::newRow("1600x1000 target 80") << QSize(1600, 1000) << 80;
}

void TestWattMeterPaint::sameAsPlainRendering()
{
    QFETCH(QSize, size);
    QFETCH(int, target);
    Gauges gauges;
    gauges.resize(size);
    gauges.setTarget(target);
    const int upper = gauges.meter.upperWatts();
    // Every zone and every edge between two zones, readings off the scale at both ends too.
    QList<int> readings = { 0, 1, -50, 400, 401, 500, 10000, INT_MAX, INT_MIN };
    for (const int level : { target, upper })
        readings << level - 1 << level << level + 1;
    for (int watts = 0; watts <= 420; watts += 17)
        readings << watts;
    for (const int watts : readings) {
        gauges.setWatts(watts);
        COMPARE_PIXELS(rendered(gauges.meter, QImage::Format_RGB32),
            rendered(gauges.reference, QImage::Format_RGB32));
    }
}

void TestWattMeterPaint::sameAfterResizes()
{
    Gauges gauges;
    gauges.setWatts(86);
    for (const QSize size : { QSize(350, 400), QSize(500, 700), QSize(350, 401), QSize(200, 250),
             QSize(1600, 1000), QSize(350, 400) }) {
        gauges.resize(size);
        COMPARE_PIXELS(rendered(gauges.meter, QImage::Format_RGB32),
            rendered(gauges.reference, QImage::Format_RGB32));
    }
}

void TestWattMeterPaint::sameAfterNewTargets()
{
    Gauges gauges;
    gauges.resize(QSize(350, 400));
    gauges.setWatts(120);
    for (const int target : { 80, 100, 7, 80, 250, 0, 399 }) {
        gauges.setTarget(target);
        COMPARE_PIXELS(rendered(gauges.meter, QImage::Format_RGB32),
            rendered(gauges.reference, QImage::Format_RGB32));
    }
}

// In a window the gauge lies somewhere inside the device, away from its edges or against them;
// lines that reach past an edge of the device are cut there.
void TestWattMeterPaint::sameAnywhereOnTheDevice()
{
    Gauges gauges;
    gauges.resize(QSize(350, 400));
    for (const QPoint offset : { QPoint(17, 11), QPoint(-5, -3), QPoint(40, 30), QPoint(0, 0) }) {
        for (const int watts : { 0, 40, 86, 150, 400, 500 }) {
            gauges.setWatts(watts);
            const auto paint = [offset](QWidget &widget) {
                QImage image(widget.size() + QSize(40, 30), QImage::Format_RGB32);
                image.fill(kBackground);
                widget.render(&image, offset, QRegion(), QWidget::DrawChildren);
                return image;
            };
            COMPARE_PIXELS(paint(gauges.meter), paint(gauges.reference));
        }
    }
}

void TestWattMeterPaint::sameInEveryImageFormat_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("RGB32") << QImage::Format_RGB32;
    QTest::newRow("ARGB32") << QImage::Format_ARGB32;
    QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGB16") << QImage::Format_RGB16;
}

void TestWattMeterPaint::sameInEveryImageFormat()
{
    QFETCH(QImage::Format, format);
    Gauges gauges;
    gauges.resize(QSize(350, 400));
    for (const int watts : { 0, 40, 86, 150 }) {
        gauges.setWatts(watts);
        COMPARE_PIXELS(rendered(gauges.meter, format), rendered(gauges.reference, format));
    }
}

void TestWattMeterPaint::sameThroughAScaledPainter_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("antialiased");
    for (const qreal scale : { 1.0, 1.25, 1.5, 2.0 }) {
        QTest::addRow("%g", scale) << scale << false;
        QTest::addRow("%g antialiased", scale) << scale << true;
    }
}

// A painter that scales, as on a screen with a device pixel ratio, puts the bar and lines on
// other pixels, and one that smooths edges blends them; they must still be the same pixels.
void TestWattMeterPaint::sameThroughAScaledPainter()
{
    QFETCH(qreal, scale);
    QFETCH(bool, antialiased);
    Gauges gauges;
    gauges.resize(QSize(350, 400));
    for (const qreal offset : { 0.0, 0.5 }) {
        for (const int watts : { 0, 40, 86, 150 }) {
            gauges.setWatts(watts);
            const auto paint = [=](QWidget &widget) {
                QImage image(
                    (QSizeF(widget.size()) * scale).toSize() + QSize(3, 3), QImage::Format_RGB32);
                image.fill(kBackground);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing, antialiased);
                painter.translate(1 + offset, 2);
                painter.scale(scale, scale);
                widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
                painter.end();
                return image;
            };
            COMPARE_PIXELS(paint(gauges.meter), paint(gauges.reference));
        }
    }
}

// A painter set to lay text out right to left turns drawText's alignment round.
void TestWattMeterPaint::sameRightToLeft()
{
    Gauges gauges;
    gauges.resize(QSize(350, 400));
    const auto paint = [](QWidget &widget, Qt::LayoutDirection direction) {
        QImage image(widget.size(), QImage::Format_RGB32);
        image.fill(kBackground);
        QPainter painter(&image);
        painter.setLayoutDirection(direction);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        return image;
    };
    QVERIFY(paint(gauges.reference, Qt::RightToLeft) != paint(gauges.reference, Qt::LeftToRight));
    for (const int watts : { 0, 86 }) {
        gauges.setWatts(watts);
        for (const auto direction : { Qt::RightToLeft, Qt::LeftToRight, Qt::RightToLeft })
            COMPARE_PIXELS(paint(gauges.meter, direction), paint(gauges.reference, direction));
    }
}

// Under the labels lies whatever the device held before the gauge was painted; one gauge painted
// on one background after another must show each of them, in any format and pixel ratio.
void TestWattMeterPaint::sameOnChangingBackgrounds()
{
    struct Background
    {
        QColor colour;
        QImage::Format format;
        qreal pixelRatio;
        bool striped;
    };
    const QColor dark(0xFF123456);
    const QColor pale(0xFFFFFF99);
    const QColor translucent(0x12, 0x34, 0x56, 0x80);
    const QList<Background> backgrounds = {
        { dark, QImage::Format_RGB32, 1, false },
        { pale, QImage::Format_RGB32, 1, false },
        { dark, QImage::Format_RGB32, 1, false },
        { dark, QImage::Format_RGB32, 1, true },
        { dark, QImage::Format_RGB32, 1, false },
        { dark, QImage::Format_RGB32, 2, false },
        { pale, QImage::Format_RGB32, 2, false },
        { dark, QImage::Format_RGB32, 2, true },
        { translucent, QImage::Format_ARGB32_Premultiplied, 1, false },
        { dark, QImage::Format_ARGB32_Premultiplied, 1, false },
        { dark, QImage::Format_RGB16, 1, false },
        { dark, QImage::Format_RGB32, 1, false },
    };
    Gauges gauges;
    gauges.resize(QSize(350, 400));
    gauges.setWatts(86);
    for (const Background &background : backgrounds) {
        const auto paint = [&background, &pale](QWidget &widget) {
            QImage image(widget.size() * background.pixelRatio, background.format);
            image.setDevicePixelRatio(background.pixelRatio);
            image.fill(background.colour);
            if (background.striped) {
                QPainter painter(&image);
                for (int y = 0; y < widget.height(); y += 5)
                    painter.fillRect(QRect(0, y, widget.width(), 1), pale);
            }
            widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        COMPARE_PIXELS(paint(gauges.meter), paint(gauges.reference));
    }
}

// A new reading repaints only the scale on the screen, the labels only when they change: what
// the screen shows must still be what a whole repaint would show.
void TestWattMeterPaint::screenFollowsTargetsAndResizes()
{
    GaugeWindows windows;
    Gauges &gauges = windows.gauges;
    gauges.resize(QSize(350, 400));
    windows.meterWindow.show();
    windows.referenceWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.meterWindow));
    QVERIFY(QTest::qWaitForWindowExposed(&windows.referenceWindow));

    gauges.setWatts(86);
    COMPARE_SCREENS(windows);
    gauges.setWatts(150);
    COMPARE_SCREENS(windows);
    gauges.setTarget(120);
    gauges.setWatts(130);
    COMPARE_SCREENS(windows);
    gauges.setWatts(40);
    COMPARE_SCREENS(windows);
    gauges.resize(QSize(350, 480));
    gauges.setWatts(41);
    COMPARE_SCREENS(windows);
    gauges.resize(QSize(350, 380));
    gauges.setWatts(42);
    COMPARE_SCREENS(windows);
    gauges.resize(QSize(330, 380));
    gauges.setWatts(43);
    COMPARE_SCREENS(windows);
    gauges.resize(QSize(360, 380));
    gauges.setWatts(44);
    COMPARE_SCREENS(windows);
    gauges.setWatts(500);
    COMPARE_SCREENS(windows);
}

// Readings that wander within a zone, cross from zone to zone, leave the scale and come back.
void TestWattMeterPaint::screenFollowsEveryReading()
{
    GaugeWindows windows;
    Gauges &gauges = windows.gauges;
    gauges.resize(QSize(350, 460));
    windows.meterWindow.show();
    windows.referenceWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.meterWindow));
    QVERIFY(QTest::qWaitForWindowExposed(&windows.referenceWindow));

    const QList<int> readings = { 100, 101, 99, 93, 92, 91, 86, 81, 80, 79, 40, 1, 0, 150, 400, 401,
        600, 399, 0, 79, 80, 92, 150, 150, -5, 92, 91 };
    for (const int watts : readings) {
        gauges.setWatts(watts);
        COMPARE_SCREENS(windows);
    }
    // Two readings before the window is painted again: the rows of both changes are repainted.
    gauges.setWatts(120);
    gauges.setWatts(60);
    COMPARE_SCREENS(windows);
}

// The window's colour lies under the labels: when it changes, the labels show on the new one.
void TestWattMeterPaint::screenFollowsTheWindowsColour()
{
    GaugeWindows windows;
    Gauges &gauges = windows.gauges;
    gauges.resize(QSize(350, 400));
    windows.meterWindow.show();
    windows.referenceWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.meterWindow));
    QVERIFY(QTest::qWaitForWindowExposed(&windows.referenceWindow));

    for (const QRgb colour : { 0xFFFFFFFF, 0xFF123456, 0xFFFFFFFF }) {
        for (QWidget *window : { &windows.meterWindow, &windows.referenceWindow }) {
            QPalette palette = window->palette();
            palette.setColor(QPalette::Window, QColor(colour));
            window->setPalette(palette);
        }
        gauges.setWatts(86);
        COMPARE_SCREENS(windows);
        gauges.setWatts(150);
        COMPARE_SCREENS(windows);
    }
}

void TestWattMeterPaint::rowsAsPainted_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("target");
    for (const QSize size : { QSize(350, 400), QSize(351, 401), QSize(350, 1054) }) {
        for (const int target : { 80, 0, 3, 100, 348, 399 }) {
            QTest::addRow("%dx%d target %d", size.width(), size.height(), target) << size << target;
        }
    }
}

// What the scale's rows show, as the gauge works it out to repaint only the rows that change,
// is what the plain rendering paints there.
void TestWattMeterPaint::rowsAsPainted()
{
    QFETCH(QSize, size);
    QFETCH(int, target);
    const QHash<WattMeterRow, QRgb> colours = {
        { WattMeterRow::PaleRed, 0xFFFF9999 },
        { WattMeterRow::PaleYellow, 0xFFFFFF99 },
        { WattMeterRow::PaleGreen, 0xFF99FF99 },
        { WattMeterRow::BarRed, 0xFFFF0000 },
        { WattMeterRow::BarYellow, 0xFFFFFF00 },
        { WattMeterRow::BarGreen, 0xFF00FF00 },
        { WattMeterRow::Level, 0xFF808080 },
    };
    constexpr int kFrameRows = 2; // the frame's lines cover two rows at the top, three at the foot
    constexpr int kColumn = 250;
    ReferenceWattMeter reference;
    reference.resize(size);
    reference.setTarget(target);
    const int upper = upperWattsForTarget(target);
    const WattMeterScale scale = wattMeterScale(size.height(), target, upper, 400);
    for (int watts = -20; watts <= 460; watts += 3) {
        reference.setWatts(watts);
        const QImage image = rendered(reference, QImage::Format_RGB32);
        const WattMeterZone zone = wattMeterZone(watts, target, upper);
        const int barTop = wattMeterBarTop(watts, target, upper, size.height(), scale);
        for (int y = kFrameRows; y < size.height() - kFrameRows - 1; ++y) {
            const WattMeterRow row = wattMeterRow(y, zone, barTop, scale);
            QVERIFY2(image.pixel(kColumn, y) == colours.value(row),
                qPrintable(QString::asprintf("%d W, row %d", watts, y)));
        }
    }
}

QTEST_MAIN(TestWattMeterPaint)
#include "tst_wattmeterpaint.moc"
