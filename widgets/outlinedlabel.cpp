// SPDX-License-Identifier: GPL-3.0-or-later
#include "outlinedlabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyle>

namespace {
constexpr QRgb kOutline = 0xFF202020;
// The pen is centred on the glyphs' edges and the glyphs cover its inner half: the outline seen
// outside them is half this width.
constexpr qreal kOutlinePenWidth = 5;
} // namespace

OutlinedLabel::OutlinedLabel(QWidget *parent)
    : QLabel(parent)
{
}

void OutlinedLabel::paintEvent(QPaintEvent *event)
{
    // The frame, if any; the background (a style sheet's too) is painted before this event.
    QFrame::paintEvent(event);
    if (text().isEmpty())
        return;

    // The text's line placed in the label as QLabel places it, and its baseline.
    const QFontMetrics metrics(font());
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QSize size(metrics.horizontalAdvance(text()), metrics.height());
    const QRect placed = QStyle::alignedRect(layoutDirection(), alignment(), size, area);
    const QPointF baseline(placed.left(), placed.top() + metrics.ascent());

    QPainterPath glyphs;
    glyphs.addText(baseline, font(), text());

    // The outline first, then the text over it: the glyphs cover the outline's inner half and
    // every line of it that runs inside them. The outline is stroked aliased, as the gauge beside
    // it is drawn: antialiased, the stroke took three and a half times the work, twice a second.
    QPainter painter(this);
    painter.strokePath(glyphs,
        QPen(QColor::fromRgba(kOutline), kOutlinePenWidth, Qt::SolidLine, Qt::RoundCap,
            Qt::RoundJoin));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(baseline, text());
}
