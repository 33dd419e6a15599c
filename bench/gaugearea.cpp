// SPDX-License-Identifier: GPL-3.0-or-later
#include "gaugearea.h"

#include <QPainter>

namespace {

// The gauge's place in the window: it grows with the window, never below this.
constexpr QSize kSmallestGauge(350, 400);

} // namespace

GaugeArea::GaugeArea(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(kSmallestGauge);
}

void GaugeArea::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void GaugeArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
}
