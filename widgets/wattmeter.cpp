// SPDX-License-Identifier: GPL-3.0-or-later
#include "wattmeter.h"

#include "fontsubstitutions.h"
#include "wattmeteraccessible.h"
#include "wattmeterscale.h"

#include <QAccessible>
#include <QPainter>
#include <QPen>

namespace {

// Paints a vertical power gauge on which the reading, the target and an upper level derived from
// it share one scale. The setters store these values, and paintEvent() works from them and the
// widget's size, taking its rows from the wattmeterscale.h functions. It paints in layers, each
// over the ones before: zones, bar, level lines and marker, labels, frame. A changed reading is
// also announced to assistive technology.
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
    // The translated text is itself the format string, so a translation has to keep exactly one %d
    // for the int.
    return QString::asprintf(qUtf8Printable(WattMeter::tr("%d Watts")), watts);
}

} // namespace

WattMeter::WattMeter(QWidget *parent)
    : QWidget(parent)
    , m_labelFont(installedFamily(QStringLiteral("Impact")), kTextPointSize, QFont::Normal, false)
{
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // A screen reader finds the power as the gauge's value, as it does a progress bar's.
    static const bool accessibleInstalled
        = (QAccessible::installFactory(&WattMeterAccessible::create), true);
    // The static's initialiser runs once, so the first gauge registers the factory and later ones
    // do not repeat it.
    Q_UNUSED(accessibleInstalled);
    setAccessibleName(tr("Power"));
}

void WattMeter::setWatts(int watts)
{
    // Compared before the member is overwritten. An unchanged reading still repaints, which brings
    // a new target onto the screen, but sends no accessibility event.
    const bool changed = watts != m_watts;
    m_watts = watts;
    update();
    if (changed) {
        QAccessibleValueChangeEvent event(this, watts);
        QAccessible::updateAccessibility(&event);
    }
}

void WattMeter::setTarget(int target)
{
    m_target = target;
    // Derived together with the target so that the two levels stay in step: 150 W gives 172, from
    // 172.5 truncated.
    m_upperWatts = upperWattsForTarget(target);
}

QSize WattMeter::sizeHint() const
{
    return QSize(150, 400);
}

void WattMeter::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const WattMeterScale scale = wattMeterScale(h, m_target, m_upperWatts, m_maxWatts);
    const int right = w - 1;
    // QRect's corners are inclusive, so each zone ends one row before the next begins. At a height
    // of 400, targetY is 267 and upperY 200: green takes rows 0 to 199, yellow 200 to 266, red 267
    // to 399.
    const QRect redZone(QPoint(kScaleLeft, scale.targetY), QPoint(right, h - 1));
    const QRect yellowZone(QPoint(kScaleLeft, scale.upperY), QPoint(right, scale.targetY - 1));
    const QRect greenZone(QPoint(kScaleLeft, 0), QPoint(right, scale.upperY - 1));

    QPainter painter(this);
    painter.fillRect(redZone, QColor(kPaleRed));
    painter.fillRect(yellowZone, QColor(kPaleYellow));
    painter.fillRect(greenZone, QColor(kPaleGreen));

    // The bar rises from the bottom; past the lower zones it fills them whole.
    const int barTop = wattMeterBarTop(m_watts, m_target, m_upperWatts, h, scale);
    switch (wattMeterZone(m_watts, m_target, m_upperWatts)) {
    case WattMeterZone::Red:
        painter.fillRect(QRect(QPoint(kScaleLeft, barTop), QPoint(right, h - 1)), QColor(kBarRed));
        break;
    case WattMeterZone::Yellow:
        painter.fillRect(redZone, QColor(kBarRed));
        // With a target of 80, an upper level of 92 and a height of 400, 86 W puts barTop at 233:
        // 6 W at about 5.56 pixels each, up from row 267. At exactly the target, barTop equals
        // targetY and this rectangle is empty.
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

    // The level lines, then the bar's marker over them; without a bar the frame covers it.
    painter.setPen(QPen(QColor(kLevelGrey), kLevelPenWidth));
    painter.drawLine(kScaleLeft, scale.targetY, w, scale.targetY);
    painter.drawLine(kScaleLeft, scale.upperY, w, scale.upperY);
    painter.setPen(QPen(QColor(kLevelGrey), kMarkerPenWidth));
    painter.drawLine(kScaleLeft, barTop, w, barTop);

    // The labels sit right-aligned at the top of their boxes, left of the scale. The top one is
    // fixed whatever the scale's top.
    painter.setFont(m_labelFont);
    painter.setPen(QPen(QColor(kInk), 1));
    const auto drawLabel = [&painter](int top, const QString &text) {
        painter.drawText(QRect(0, top, kTextWidth, kTextHeight), Qt::AlignRight, text);
    };
    drawLabel(scale.targetY - kTextHeight / 2, wattsText(m_target));
    drawLabel(scale.upperY - kTextHeight / 2, wattsText(m_upperWatts));
    drawLabel(h - kTextHeight, tr("0 Watts"));
    drawLabel(0, tr("400 Watts"));

    // The three-pixel pen is centred on its line: at w - 2 it covers columns w - 3 to w - 1, all
    // inside the widget.
    const int frameRight = w - 2;
    const int frameBottom = h - 2;
    painter.setPen(QPen(QColor(kInk), kFramePenWidth));
    painter.drawLine(kScaleLeft, 0, kScaleLeft, frameBottom);
    painter.drawLine(kScaleLeft, frameBottom, frameRight, frameBottom);
    painter.drawLine(frameRight, frameBottom, frameRight, 0);
    painter.drawLine(frameRight, 0, kScaleLeft, 0);
}
