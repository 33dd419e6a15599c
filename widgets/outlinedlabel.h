// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef OUTLINEDLABEL_H
#define OUTLINEDLABEL_H

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QTransform>

// A label whose text is drawn with a thin dark outline around each glyph, so that light colours
// (yellow or green on white) stay legible. The text's colour is the label's own, as its palette
// or style sheet sets it; everything else is QLabel's.
//
// Stroking the outline of a text costs many times what drawing the text does, and the number
// changes on nearly every tick; a number, though, is made of few glyphs. So the label places each
// glyph on a whole device pixel, strokes each glyph's outline once into an image that it keeps,
// and draws the outline of any text from those images before drawing the glyphs over them.
class OutlinedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit OutlinedLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // One glyph's outline.
    struct GlyphKey
    {
        QRawFont font;
        quint32 glyph = 0;

        bool operator==(const GlyphKey &other) const;
    };
    friend size_t qHash(const GlyphKey &key, size_t seed) noexcept;

    // A glyph's stroked outline, and where its top left corner lies from the glyph's origin,
    // in device pixels.
    struct Outline
    {
        QImage image;
        QPoint corner;
    };

    // Lays the text out when it or the font has changed; returns the layout's top left corner,
    // placed in the label as QLabel would place the text.
    QPointF layOut();
    // The laid-out glyphs, each moved to the nearest whole pixel of the device.
    QList<QGlyphRun> glyphsOnWholePixels(const QTransform &transform, const QPointF &origin) const;
    void drawOutline(QPainter &painter, const QList<QGlyphRun> &runs, qreal scale);
    // The plain way, for a painter that turns or shears what it draws.
    void strokeOutline(QPainter &painter, const QPointF &origin) const;
    const Outline &outline(const GlyphKey &key, qreal scale);

    QTextLayout m_layout;
    QString m_layoutText;
    QFont m_layoutFont;
    QHash<GlyphKey, Outline> m_outlines;
    qreal m_outlineScale = 0; // device pixels per pixel of the kept outlines
};

#endif // OUTLINEDLABEL_H
