// SPDX-License-Identifier: GPL-3.0-or-later
#include "referencewattmeter.h"

#include "widgets/wattmeterscale.h"

#include <QPainter>
#include <QPen>

namespace {

// Paints a wattage gauge from stored values: the setters keep the watts and the two levels, and
// paintEvent turns them into pixels on a scale worked out anew from the current height. Painting
// runs from back to front, so the order of the steps decides which pixels survive where zones,
// bar, lines and frame overlap.
constexpr QRgb kPaleRed = 0xFFFF9999;
constexpr QRgb kPaleYellow = 0xFFFFFF99;
constexpr QRgb kPaleGreen = 0xFF99FF99;
constexpr QRgb kBarRed = 0xFFFF0000;
constexpr QRgb kBarYellow = 0xFFFFFF00;
constexpr QRgb kBarGreen = 0xFF00FF00;
constexpr QRgb kLevelGrey = 0xFF808080;
constexpr QRgb kInk = 0xFF000000;

constexpr int kScaleLeft = 155;
constexpr int kTextWidth = 150;
constexpr int kTextHeight = 30;
constexpr int kTextPointSize = 20;

} // namespace

ReferenceWattMeter::ReferenceWattMeter(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
}

void ReferenceWattMeter::setWatts(int watts)
{
    m_watts = watts;
    // Only queues a paint, so several calls before the event loop runs again end in one.
    update();
}

void ReferenceWattMeter::setTarget(int target)
{
    m_target = target;
    // Derived here so that the upper level stays in step with the target.
    m_upperWatts = upperWattsForTarget(target);
}

void ReferenceWattMeter::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const WattMeterScale scale = wattMeterScale(h, m_target, m_upperWatts, m_maxWatts);
    const int right = w - 1;
    // A QRect made from two points includes both corners, hence the - 1 at each edge. In a height
    // of 400 with targetY 320 and upperY 308, red covers rows 320 to 399, yellow 308 to 319 and
    // green 0 to 307, with no gap or overlap.
    const QRect redZone(QPoint(kScaleLeft, scale.targetY), QPoint(right, h - 1));
    const QRect yellowZone(QPoint(kScaleLeft, scale.upperY), QPoint(right, scale.targetY - 1));
    const QRect greenZone(QPoint(kScaleLeft, 0), QPoint(right, scale.upperY - 1));

    QPainter painter(this);
    painter.fillRect(redZone, QColor(kPaleRed));
    painter.fillRect(yellowZone, QColor(kPaleYellow));
    painter.fillRect(greenZone, QColor(kPaleGreen));

    const int barTop = wattMeterBarTop(m_watts, m_target, m_upperWatts, h, scale);
    // The zones below the one reached are filled whole in their strong colour; only the reached
    // zone is filled from barTop down, ending one row above the next zone so as not to paint over
    // it.
    switch (wattMeterZone(m_watts, m_target, m_upperWatts)) {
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

    painter.setPen(QPen(QColor(kLevelGrey), 1));
    painter.drawLine(kScaleLeft, scale.targetY, w, scale.targetY);
    painter.drawLine(kScaleLeft, scale.upperY, w, scale.upperY);
    painter.setPen(QPen(QColor(kLevelGrey), 2));
    // Drawn in every case, even for None, where no bar is filled.
    painter.drawLine(kScaleLeft, barTop, w, barTop);

    painter.setFont(QFont(QStringLiteral("Impact"), kTextPointSize, QFont::Normal, false));
    painter.setPen(QPen(QColor(kInk), 1));
    const auto drawLabel = [&painter](int top, const QString &text) {
        painter.drawText(QRect(0, top, kTextWidth, kTextHeight), Qt::AlignRight, text);
    };
    // The text box starts 15 pixels above its level, half its height.
    drawLabel(scale.targetY - kTextHeight / 2, QString::asprintf("%d Watts", m_target));
    drawLabel(scale.upperY - kTextHeight / 2, QString::asprintf("%d Watts", m_upperWatts));
    drawLabel(h - kTextHeight, QStringLiteral("0 Watts"));
    // Fixed text that matches m_maxWatts; change the two together.
    drawLabel(0, QStringLiteral("400 Watts"));

    painter.setPen(QPen(QColor(kInk), 3));
    // A pen 3 wide reaches one pixel to each side, so lines at w - 2 and h - 2 just fill the last
    // three columns and rows.
    painter.drawLine(kScaleLeft, 0, kScaleLeft, h - 2);
    painter.drawLine(kScaleLeft, h - 2, w - 2, h - 2);
    painter.drawLine(w - 2, h - 2, w - 2, 0);
    painter.drawLine(w - 2, 0, kScaleLeft, 0);
}
