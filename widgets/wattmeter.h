// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WATTMETER_H
#define WATTMETER_H

#include <QFont>
#include <QWidget>

// The large vertical gauge: the rower's power as a bar over three pale zones (below the
// target, up to 115 % of it, and above), with the levels marked and labelled on the left.
// Each reading repaints the whole gauge, drawn afresh from the reading and the target.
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
    int m_watts = 0;
    int m_target = 80;
    int m_upperWatts = 92;
    int m_maxWatts = 400;
    QFont m_labelFont;
};

#endif // WATTMETER_H
