// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WATTMETER_H
#define WATTMETER_H

#include "wattmeterlabel.h"

#include <QWidget>

#include <array>

struct WattMeterScale;

// The large vertical gauge: the rower's power as a bar over three pale zones (below the
// target, up to 115 % of it, and above), with the levels marked and labelled on the left.
class WattMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int watts READ watts WRITE setWatts)
    Q_PROPERTY(int target READ target WRITE setTarget)

public:
    explicit WattMeter(QWidget *parent = nullptr);

    int watts() const { return m_watts; }
    void setWatts(int watts);

    int target() const { return m_target; }
    // Takes effect at the next paint, which in practice is the next setWatts().
    void setTarget(int target);

    int upperWatts() const { return m_upperWatts; }
    int maxWatts() const { return m_maxWatts; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum Label { TargetLabel, UpperLabel, ZeroLabel, TopLabel, LabelCount };

    void paintZones(
        QPainter &painter, const WattMeterScale &scale, int barTop, bool wholePixels) const;
    void paintLevels(
        QPainter &painter, const WattMeterScale &scale, int barTop, bool wholePixels) const;
    void paintLabels(QPainter &painter, const WattMeterScale &scale);
    void paintFrame(QPainter &painter) const;
    QRegion changedRows(int before, int after) const;

    int m_watts = 0;
    int m_target = 80;
    int m_upperWatts = 92;
    int m_maxWatts = 400;
    // The texts of the target's and the upper level's labels, made when the target is set.
    QString m_targetText;
    QString m_upperText;
    QFont m_labelFont;
    std::array<WattMeterLabel, LabelCount> m_labels;
    // The size and target for which setWatts last had the whole gauge repainted.
    QSize m_wholePaintSize;
    int m_wholePaintTarget = 0;
};

#endif // WATTMETER_H
