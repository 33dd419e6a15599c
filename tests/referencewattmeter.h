// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REFERENCEWATTMETER_H
#define REFERENCEWATTMETER_H

#include <QWidget>

// The gauge drawn the plain way, step by step and from scratch on every paint: the pale zones,
// the bar over them, the level lines, the four texts laid out anew and the frame. WattMeter
// must put exactly the same pixels on the screen, however it gets there; the benchmarks also
// measure it as the straight rendering that WattMeter's paint is compared with.
class ReferenceWattMeter : public QWidget
{
public:
    explicit ReferenceWattMeter(QWidget *parent = nullptr);

    void setWatts(int watts);
    void setTarget(int target);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_watts = 0;
    int m_target = 80;
    int m_upperWatts = 92;
    int m_maxWatts = 400;
};

#endif // REFERENCEWATTMETER_H
