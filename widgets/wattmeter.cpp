// SPDX-License-Identifier: GPL-3.0-or-later
#include "wattmeter.h"

#include "fontsubstitutions.h"
#include "wattmeterscale.h"

#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kPaleRed = 0xFFFF9999;
constexpr QRgb kPaleYellow = 0xFFFFFF99;
constexpr QRgb kPaleGreen = 0xFF99FF99;
constexpr QRgb kBarRed = 0xFFFF0000;
constexpr QRgb kBarYellow = 0xFFFFFF00;
constexpr QRgb kBarGreen = 0xFF00FF00;
constexpr QRgb kLevelGrey = 0xFF808080;
constexpr QRgb kInk = 0xFF000000;

constexpr int kScaleLeft = 155; // the scale's left edge; the texts sit in the column before it
constexpr int kTextWidth = 150;
constexpr int kTextHeight = 30;
constexpr int kTextPointSize = 20;
constexpr int kLevelPenWidth = 1;
constexpr int kMarkerPenWidth = 2;
constexpr int kFramePenWidth = 3;

QString wattsText(int watts)
{
    return QString::asprintf(qUtf8Printable(WattMeter::tr("%d Watts")), watts);
}

// Whether the painter puts each of the widget's pixels on one pixel of the device, unblended.
// Then the shapes below cover exactly the pixels they enclose, and one painted over another
// leaves nothing of it; a scaled or smoothing painter blends their edges.
bool paintsWholePixels(const QPainter &painter)
{
    // What the painter does to the device's coordinates counts too: with render() through
    // another painter, its transformation shows only there.
    const QTransform transform = painter.worldTransform() * painter.deviceTransform();
    return transform.type() <= QTransform::TxTranslate
        && transform.dx() == std::trunc(transform.dx())
        && transform.dy() == std::trunc(transform.dy())
        && !painter.testRenderHint(QPainter::Antialiasing) && painter.opacity() == 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Fills the rows of zone above row `end`.
void fillAbove(QPainter &painter, const QRect &zone, int end, QRgb colour)
{
    QRect visible = zone;
    visible.setBottom(std::min(zone.bottom(), end - 1));
    if (!visible.isEmpty())
        painter.fillRect(visible, QColor(colour));
}

// The pixels that a line one or two pixels wide along one row or one column covers when drawn
// without smoothing on whole pixels: its width around it, and its square caps reaching half its
// width past its ends.
QRect straightLineCover(const QLine &line, int penWidth)
{
    const int before = penWidth / 2;
    const int after = (penWidth - 1) / 2;
    return QRect(
        QPoint(std::min(line.x1(), line.x2()) - before, std::min(line.y1(), line.y2()) - before),
        QPoint(std::max(line.x1(), line.x2()) + after, std::max(line.y1(), line.y2()) + after));
}

// Draws a line one or two pixels wide along one row or one column. On whole pixels it covers
// exactly a rectangle, and filling that is far quicker than stroking the line.
void drawStraightLine(
    QPainter &painter, const QLine &line, int penWidth, QRgb colour, bool wholePixels)
{
    if (wholePixels) {
        painter.fillRect(straightLineCover(line, penWidth), QColor(colour));
        return;
    }
    painter.setPen(QPen(QColor(colour), penWidth));
    painter.drawLine(line);
}

} // namespace

WattMeter::WattMeter(QWidget *parent)
    : QWidget(parent)
    , m_targetText(wattsText(m_target))
    , m_upperText(wattsText(m_upperWatts))
    , m_labelFont(installedFamily(QStringLiteral("Impact")), kTextPointSize, QFont::Normal, false)
{
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

void WattMeter::setWatts(int watts)
{
    const int shown = m_watts;
    m_watts = watts;
    // A new reading changes only the rows of the scale where the bar's top and its marker were
    // and are. Everything else changes with the size or the target, so the first reading after
    // either has changed repaints the whole gauge.
    if (size() == m_wholePaintSize && m_target == m_wholePaintTarget) {
        update(changedRows(shown, watts));
        return;
    }
    m_wholePaintSize = size();
    m_wholePaintTarget = m_target;
    update();
}

// The rows of the scale that show something else for the one reading than for the other; each
// row shows the same across the scale's width.
QRegion WattMeter::changedRows(int before, int after) const
{
    const int h = height();
    const WattMeterScale scale = wattMeterScale(h, m_target, m_upperWatts, m_maxWatts);
    const WattMeterZone zoneBefore = wattMeterZone(before, m_target, m_upperWatts);
    const WattMeterZone zoneAfter = wattMeterZone(after, m_target, m_upperWatts);
    const int topBefore = wattMeterBarTop(before, m_target, m_upperWatts, h, scale);
    const int topAfter = wattMeterBarTop(after, m_target, m_upperWatts, h, scale);
    // Above both bars and both markers, both readings show the same pale zones and level lines.
    const int firstCandidate = std::max(0,
        std::min({ topBefore, topAfter, wattMeterBarCoverTop(zoneBefore, topBefore, scale, h),
            wattMeterBarCoverTop(zoneAfter, topAfter, scale, h) })
            - 1);
    QRegion changed;
    const int left = kScaleLeft - kFramePenWidth / 2;
    int first = -1;
    for (int y = firstCandidate; y <= h; ++y) {
        const bool differs = y < h
            && wattMeterRow(y, zoneBefore, topBefore, scale)
                != wattMeterRow(y, zoneAfter, topAfter, scale);
        if (differs && first < 0)
            first = y;
        if (!differs && first >= 0) {
            changed += QRect(left, first, width() - left, y - first);
            first = -1;
        }
    }
    return changed;
}

void WattMeter::setTarget(int target)
{
    m_target = target;
    m_upperWatts = upperWattsForTarget(target);
    m_targetText = wattsText(m_target);
    m_upperText = wattsText(m_upperWatts);
}

QSize WattMeter::sizeHint() const
{
    return QSize(150, 400);
}

void WattMeter::paintEvent(QPaintEvent *)
{
    const int h = height();
    const WattMeterScale scale = wattMeterScale(h, m_target, m_upperWatts, m_maxWatts);
    const int barTop = wattMeterBarTop(m_watts, m_target, m_upperWatts, h, scale);

    QPainter painter(this);
    const bool wholePixels = paintsWholePixels(painter);
    paintZones(painter, scale, barTop, wholePixels);
    paintLevels(painter, scale, barTop, wholePixels);
    // Outside the region being repainted, the painter's clip leaves out the texts' pixels at
    // little cost.
    paintLabels(painter, scale);
    paintFrame(painter);
}

// The pale zones and the bar over them. The bar always reaches down to the bottom row; on whole
// pixels the pale colours are filled only above it, where they show.
void WattMeter::paintZones(
    QPainter &painter, const WattMeterScale &scale, int barTop, bool wholePixels) const
{
    const int h = height();
    const int right = width() - 1;
    const QRect redZone(QPoint(kScaleLeft, scale.targetY), QPoint(right, h - 1));
    const QRect yellowZone(QPoint(kScaleLeft, scale.upperY), QPoint(right, scale.targetY - 1));
    const QRect greenZone(QPoint(kScaleLeft, 0), QPoint(right, scale.upperY - 1));

    const WattMeterZone zone = wattMeterZone(m_watts, m_target, m_upperWatts);
    const int paleEnd = wholePixels ? wattMeterBarCoverTop(zone, barTop, scale, h) : h;
    fillAbove(painter, redZone, paleEnd, kPaleRed);
    fillAbove(painter, yellowZone, paleEnd, kPaleYellow);
    fillAbove(painter, greenZone, paleEnd, kPaleGreen);

    switch (zone) {
    case WattMeterZone::Red:
        painter.fillRect(QRect(QPoint(kScaleLeft, barTop), QPoint(right, h - 1)), QColor(kBarRed));
        break;
    case WattMeterZone::Yellow:
        painter.fillRect(redZone, QColor(kBarRed));
        painter.fillRect(QRect(QPoint(kScaleLeft, barTop), QPoint(right, scale.targetY - 1)),
            QColor(kBarYellow));
        break;
    case WattMeterZone::Green:
        painter.fillRect(redZone, QColor(kBarRed));
        painter.fillRect(yellowZone, QColor(kBarYellow));
        painter.fillRect(
            QRect(QPoint(kScaleLeft, barTop), QPoint(right, scale.upperY - 1)), QColor(kBarGreen));
        break;
    case WattMeterZone::None:
        break;
    }
}

// The target and upper level lines, then the bar's marker over them.
void WattMeter::paintLevels(
    QPainter &painter, const WattMeterScale &scale, int barTop, bool wholePixels) const
{
    const int w = width();
    const auto level = [w](int y) { return QLine(kScaleLeft, y, w, y); };
    drawStraightLine(painter, level(scale.targetY), kLevelPenWidth, kLevelGrey, wholePixels);
    drawStraightLine(painter, level(scale.upperY), kLevelPenWidth, kLevelGrey, wholePixels);
    drawStraightLine(painter, level(barTop), kMarkerPenWidth, kLevelGrey, wholePixels);
}

void WattMeter::paintLabels(QPainter &painter, const WattMeterScale &scale)
{
    painter.setFont(m_labelFont);
    painter.setPen(QPen(QColor(kInk), 1));
    const auto box = [](int top) { return QRect(0, top, kTextWidth, kTextHeight); };
    m_labels[TargetLabel].draw(painter, box(scale.targetY - kTextHeight / 2), m_targetText);
    m_labels[UpperLabel].draw(painter, box(scale.upperY - kTextHeight / 2), m_upperText);
    m_labels[ZeroLabel].draw(painter, box(height() - kTextHeight), tr("0 Watts"));
    m_labels[TopLabel].draw(painter, box(0), tr("400 Watts"));
}

// Stroked even on whole pixels: a line of odd width beyond one has its edges on half pixels, and
// where it is cut at the edge of the painted area Qt may round them either way.
void WattMeter::paintFrame(QPainter &painter) const
{
    const int right = width() - 2;
    const int bottom = height() - 2;
    painter.setPen(QPen(QColor(kInk), kFramePenWidth));
    painter.drawLine(kScaleLeft, 0, kScaleLeft, bottom);
    painter.drawLine(kScaleLeft, bottom, right, bottom);
    painter.drawLine(right, bottom, right, 0);
    painter.drawLine(right, 0, kScaleLeft, 0);
}
