#ifndef WATTMETERLABEL_H
#define WATTMETERLABEL_H

#include <QFont>
#include <QString>
#include <QTextLayout>

class QPainter;
class QRect;

// One of the watt meter's scale labels, laid out once and then drawn from that layout on every
// paint: the same pixels as QPainter::drawText with Qt::AlignRight into the label's box, without
// shaping the text again. The layout is made anew when the text, the painter's font, the face
// it comes to or the resolution of the device changes.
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

    void layOut(const Key &key);

    Key m_key;
    QTextLayout m_layout;
    qreal m_advance = 0;
};

#endif // WATTMETERLABEL_H
