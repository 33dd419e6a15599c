// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WATTMETERLABEL_H
#define WATTMETERLABEL_H

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <QtGlobal>

class QPainter;

// One of the watt meter's scale labels, laid out once and then drawn from that layout on every
// paint: the same pixels as QPainter::drawText with Qt::AlignRight into the label's box, without
// shaping the text again. The layout is made anew when the text, the painter's font, the face
// it comes to or the resolution of the device changes.
//
// Blending a text's glyphs costs far more than copying pixels, so the label also keeps the
// device's pixels around the text as they were after it was last drawn on a background of one
// colour. When the text would land on that same colour again, in the same place relative to the
// device's pixels, the label copies those pixels back instead of drawing the text: the result is
// the very pixels that drawing would give. Whatever that cannot be known for (a device that is
// not an image, a background of several colours, a clip across the text, a rotated painter), it
// draws the text.
class WattMeterLabel
{
public:
    // Draws text in the painter's font and pen, right-aligned at the top of box.
    void draw(QPainter &painter, const QRect &box, const QString &text);

private:
    // What the layout depends on.
    struct Key
    {
        QString text;
        QFont font;
        // The face that the font comes to, which changes with the system's fonts and the
        // substitutions made for a family without another font being asked for.
        QString family;
        QString style;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        int dpiX = 0;
        int dpiY = 0;

        bool operator==(const Key &other) const;
    };

    // What the pixels that drawing the laid-out text leaves on the device depend on, besides the
    // layout: how the painter draws, how the widget's coordinates fall on the device's pixels,
    // which of the device's pixels around the text are kept, and the background under them.
    struct PixelsKey
    {
        QPen pen;
        int renderHints = 0;
        qreal scaleX = 1;
        qreal scaleY = 1;
        // The text's origin on the device, from the top left corner of the kept pixels.
        QPointF origin;
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        // One pixel of the background, as the device stores it.
        quint64 background = 0;

        bool operator==(const PixelsKey &other) const;
    };

    void layOut(const Key &key);
    bool drawFromPixels(QPainter &painter, const QPointF &origin);

    Key m_key;
    QTextLayout m_layout;
    qreal m_advance = 0;
    // Around the text's origin, every pixel that drawing it may change.
    QRectF m_inkRect;
    PixelsKey m_pixelsKey;
    // The kept pixels, in the device's format.
    QImage m_pixels;
    // A row of the background as wide as the kept pixels, to compare the device's rows with.
    QByteArray m_backgroundRow;
};

#endif // WATTMETERLABEL_H
