// SPDX-License-Identifier: GPL-3.0-or-later
#include "outlinedlabel.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLine>
#include <QTextOption>
#include <QTransform>

namespace {
constexpr QRgb kOutline = 0xFF202020;
// The pen is centred on the glyphs' edges and the glyphs cover its inner half: the outline seen
// outside them is half this width.
constexpr qreal kOutlinePenWidth = 5;
// Smoothing reaches a pixel past the pen.
constexpr qreal kSmoothingMargin = 1;
// A number needs eleven glyphs; past this many kept outlines, the label starts again.
constexpr int kMostOutlines = 256;

QPen outlinePen(qreal width)
{
    return QPen(QColor::fromRgba(kOutline), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}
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
    const QPointF origin = layOut();
    const QColor colour
        = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    // The outline first, then the glyphs as text over it: the glyphs cover the outline's inner
    // half and every line of it that runs inside them.
    const QTransform transform = painter.combinedTransform();
    const qreal scale = transform.m11();
    if (transform.type() > QTransform::TxScale || scale <= 0 || transform.m22() != scale) {
        strokeOutline(painter, origin);
        painter.setPen(colour);
        m_layout.draw(&painter, origin);
        return;
    }
    const QList<QGlyphRun> runs = glyphsOnWholePixels(transform, origin);
    drawOutline(painter, runs, scale);
    painter.setPen(colour);
    for (const QGlyphRun &run : runs)
        painter.drawGlyphRun(QPointF(), run);
}

QPointF OutlinedLabel::layOut()
{
    if (text() != m_layoutText || font() != m_layoutFont || m_layout.lineCount() == 0) {
        m_layoutText = text();
        m_layoutFont = font();
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(layoutDirection());
        m_layout.clearLayout();
        m_layout.setText(m_layoutText);
        m_layout.setFont(m_layoutFont);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        m_layout.beginLayout();
        QTextLine line = m_layout.createLine();
        line.setNumColumns(int(m_layoutText.size()));
        line.setPosition(QPointF(0, 0));
        m_layout.endLayout();
    }
    const QTextLine line = m_layout.lineAt(0);
    const QFontMetrics metrics(m_layoutFont);
    const QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QSize size(qRound(line.horizontalAdvance()), metrics.height());
    const QRect placed = QStyle::alignedRect(layoutDirection(), alignment(), size, rect);
    // The line's baseline where the font's ascent puts it.
    return QPointF(placed.left(), placed.top() + metrics.ascent() - line.ascent());
}

QList<QGlyphRun> OutlinedLabel::glyphsOnWholePixels(
    const QTransform &transform, const QPointF &origin) const
{
    const QTransform toLabel = transform.inverted();
    QList<QGlyphRun> runs = m_layout.glyphRuns();
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &position : positions) {
            const QPointF onDevice = transform.map(origin + position);
            position = toLabel.map(QPointF(qRound(onDevice.x()), qRound(onDevice.y())));
        }
        run.setPositions(positions);
    }
    return runs;
}

void OutlinedLabel::drawOutline(QPainter &painter, const QList<QGlyphRun> &runs, qreal scale)
{
    if (scale != m_outlineScale || m_outlines.size() > kMostOutlines) {
        m_outlines.clear();
        m_outlineScale = scale;
    }
    const QTransform transform = painter.combinedTransform();
    const QTransform toLabel = transform.inverted();
    for (const QGlyphRun &run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPoint onDevice = transform.map(positions[i]).toPoint();
            const Outline &kept = outline({ run.rawFont(), glyphs[i] }, scale);
            painter.drawImage(toLabel.map(QPointF(onDevice + kept.corner)), kept.image);
        }
    }
}

void OutlinedLabel::strokeOutline(QPainter &painter, const QPointF &origin) const
{
    QPainterPath path;
    const QList<QGlyphRun> runs = m_layout.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            path.addPath(run.rawFont().pathForGlyph(glyphs[i]).translated(origin + positions[i]));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path, outlinePen(kOutlinePenWidth));
    painter.restore();
}

const OutlinedLabel::Outline &OutlinedLabel::outline(const GlyphKey &key, qreal scale)
{
    const auto found = m_outlines.constFind(key);
    if (found != m_outlines.constEnd())
        return *found;
    // The glyph in device pixels.
    const QPainterPath path
        = QTransform::fromScale(scale, scale).map(key.font.pathForGlyph(key.glyph));
    const qreal reach = kOutlinePenWidth * scale / 2 + kSmoothingMargin;
    const QRect area = path.boundingRect().adjusted(-reach, -reach, reach, reach).toAlignedRect();
    Outline made { QImage(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied),
        area.topLeft() };
    made.image.fill(Qt::transparent);
    QPainter painter(&made.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    painter.strokePath(path, outlinePen(kOutlinePenWidth * scale));
    painter.end();
    made.image.setDevicePixelRatio(scale);
    return *m_outlines.insert(key, made);
}

bool OutlinedLabel::GlyphKey::operator==(const GlyphKey &other) const
{
    return glyph == other.glyph && font == other.font;
}

size_t qHash(const OutlinedLabel::GlyphKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.font, key.glyph);
}
