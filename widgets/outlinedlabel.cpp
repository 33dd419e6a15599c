// SPDX-License-Identifier: GPL-3.0-or-later
#include "outlinedlabel.h"

#include <QPainter>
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline first, then the glyphs as text over it: the glyphs cover the outline's inner
    // half and every line of it that runs inside them.
    painter.strokePath(textPath(),
        QPen(QColor::fromRgba(kOutline), kOutlinePenWidth, Qt::SolidLine, Qt::RoundCap,
            Qt::RoundJoin));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(baseline, pathText);
}

const QPainterPath &OutlinedLabel::textPath()
{
    const QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (text() == pathText && font() == pathFont && rect == pathRect)
        return path;
    pathText = text();
    pathFont = font();
    pathRect = rect;

    const QFontMetrics metrics(font());
    const QSize size(metrics.horizontalAdvance(pathText), metrics.height());
    const QRect placed = QStyle::alignedRect(layoutDirection(), alignment(), size, rect);
    baseline = QPointF(placed.left(), placed.top() + metrics.ascent());
    path = QPainterPath();
    path.addText(baseline, font(), pathText);
    return path;
}
