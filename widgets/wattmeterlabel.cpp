// SPDX-License-Identifier: GPL-3.0-or-later
#include "wattmeterlabel.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTextLine>
#include <QTextOption>
#include <QTransform>

#include <algorithm>
#include <cstring>

namespace {

// The line width that QPainter::drawText gives a text that it does not wrap.
constexpr qreal kUnwrappedLineWidth = 0x01000000;
// How far past its glyphs' outlines a text may still change pixels, in the widget's pixels:
// smoothing reaches a pixel beyond them, and hinting may move an outline by about as much.
constexpr qreal kInkMargin = 2;

// The image that the painter writes into directly, with whole bytes to a pixel, if it has one.
QImage *deviceImage(const QPainter &painter)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    // Writing into an image that shares its pixels would give it pixels of its own, away from
    // the ones that the painter writes into.
    if (!image->isDetached() || image->depth() < 8 || image->depth() > 64
        || image->depth() % 8 != 0)
        return nullptr;
    return image;
}

// A row of width copies of the pixel at first.
QByteArray backgroundRow(const uchar *first, int pixelBytes, int width)
{
    return QByteArray(reinterpret_cast<const char *>(first), pixelBytes).repeated(width);
}

// Whether every row of rect on image holds the bytes of row.
bool rowsAre(const QImage &image, const QRect &rect, const QByteArray &row)
{
    const int offset = rect.x() * (image.depth() / 8);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        if (std::memcmp(image.constScanLine(y) + offset, row.constData(), row.size()) != 0)
            return false;
    }
    return true;
}

} // namespace

void WattMeterLabel::draw(QPainter &painter, const QRect &box, const QString &text)
{
    // Right to left, drawText turns the alignment round; that case is rare enough to be left
    // to drawText itself.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (direction == Qt::RightToLeft) {
        painter.drawText(box, Qt::AlignRight, text);
        return;
    }
    const QFont &font = painter.font();
    const QFontInfo face(font);
    const Key key { text, font, face.family(), face.styleName(), direction,
        painter.device()->logicalDpiX(), painter.device()->logicalDpiY() };
    if (m_layout.lineCount() == 0 || !(key == m_key))
        layOut(key);
    // Where drawText puts a right-aligned single line: the end of its advance on the box's
    // right edge, its top on the box's top.
    const QPointF origin(box.x() + box.width() - m_advance, box.y());
    if (!drawFromPixels(painter, origin))
        m_layout.lineAt(0).draw(&painter, origin);
}

// Draws the text at origin by copying the pixels kept from an earlier time, or draws it and keeps
// the pixels that it gives. False when neither can be done and the caller has to draw the text.
bool WattMeterLabel::drawFromPixels(QPainter &painter, const QPointF &origin)
{
    QImage *image = deviceImage(painter);
    if (!image || painter.hasClipping() || painter.viewTransformEnabled()
        || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    // Where the widget's coordinates land on the device's pixels.
    const QTransform transform = painter.worldTransform() * painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() <= 0 || transform.m22() <= 0)
        return false;

    // The text never changes pixels outside the widget: Qt clips each widget's paint to it.
    const QRectF widget(painter.window());
    const QRect rect
        = transform.mapRect(m_inkRect.translated(origin) & widget).toAlignedRect() & image->rect();
    if (rect.isEmpty())
        return true;
    const QRegion clip = painter.paintEngine()->systemClip();
    if (!clip.isEmpty() && !clip.boundingRect().contains(rect)) {
        if (!clip.intersects(rect))
            return true;
        if (clip.rectCount() == 1 || !QRegion(rect).subtracted(clip).isEmpty())
            return false;
    }

    const int pixelBytes = image->depth() / 8;
    PixelsKey key { painter.pen(), int(painter.renderHints()), transform.m11(), transform.m22(),
        transform.map(origin) - QPointF(rect.topLeft()), rect.size(), image->format() };
    const uchar *first = image->constScanLine(rect.top()) + rect.left() * pixelBytes;
    std::memcpy(&key.background, first, std::min<size_t>(pixelBytes, sizeof key.background));
    const bool same = key == m_pixelsKey;
    const QByteArray row = same ? m_backgroundRow : backgroundRow(first, pixelBytes, rect.width());
    // On a background of several colours, what the text gives is not kept.
    if (!rowsAre(*image, rect, row))
        return false;

    if (same) {
        uchar *bits = image->bits() + rect.left() * pixelBytes;
        const qsizetype stride = image->bytesPerLine();
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(bits + (rect.top() + y) * stride, m_pixels.constScanLine(y), row.size());
        return true;
    }
    m_layout.lineAt(0).draw(&painter, origin);
    m_pixels = image->copy(rect);
    m_pixels.setDevicePixelRatio(transform.m11());
    m_pixelsKey = key;
    m_backgroundRow = row;
    return true;
}

bool WattMeterLabel::Key::operator==(const Key &other) const
{
    return text == other.text && font == other.font && family == other.family
        && style == other.style && direction == other.direction && dpiX == other.dpiX
        && dpiY == other.dpiY;
}

bool WattMeterLabel::PixelsKey::operator==(const PixelsKey &other) const
{
    return pen == other.pen && renderHints == other.renderHints && scaleX == other.scaleX
        && scaleY == other.scaleY && origin == other.origin && size == other.size
        && format == other.format && background == other.background;
}

void WattMeterLabel::layOut(const Key &key)
{
    m_key = key;
    // The painter's font is already resolved for its device, as drawText takes it.
    QTextOption option;
    option.setTextDirection(key.direction);
    m_layout.clearLayout();
    m_layout.setText(key.text);
    m_layout.setFont(key.font);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    line.setLineWidth(kUnwrappedLineWidth);
    line.setPosition(QPointF(0, 0));
    m_layout.endLayout();
    m_advance = line.horizontalAdvance();
    // The line's box and its glyphs' outlines, which may reach past it.
    const QRectF glyphs
        = QFontMetricsF(key.font).tightBoundingRect(key.text).translated(0, line.ascent());
    m_inkRect = (QRectF(0, 0, m_advance, line.height()) | glyphs)
                    .adjusted(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin);
    // Pixels kept for another layout do not show this one.
    m_pixelsKey = PixelsKey();
}
