#include "wattmeterlabel.h"

#include <QFontInfo>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>

namespace {

// The line width that QPainter::drawText gives a text that it does not wrap.
constexpr qreal kUnwrappedLineWidth = 0x01000000;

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
    m_layout.lineAt(0).draw(&painter, QPointF(box.x() + box.width() - m_advance, box.y()));
}

bool WattMeterLabel::Key::operator==(const Key &other) const
{
    return text == other.text && font == other.font && family == other.family
        && style == other.style && direction == other.direction && dpiX == other.dpiX
        && dpiY == other.dpiY;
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
}
