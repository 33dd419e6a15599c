// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GAUGEAREA_H
#define GAUGEAREA_H

#include <QColor>
#include <QWidget>

// The floor of the gauge: an area laid out as the gauge is, whose paint is one fill of the
// whole area in a colour that each tick sets.
class GaugeArea : public QWidget
{
public:
    explicit GaugeArea(QWidget *parent = nullptr);

    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour = Qt::white;
};

#endif // GAUGEAREA_H
