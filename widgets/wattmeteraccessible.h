// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WATTMETERACCESSIBLE_H
#define WATTMETERACCESSIBLE_H

#include <QAccessibleWidget>

class WattMeter;

// What a screen reader finds on the gauge: a level indicator whose value is the rower's power,
// on the gauge's scale of 0 to 400 watts. The rower reads it and does not set it.
class WattMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit WattMeterAccessible(WattMeter *meter);

    // For QAccessible::installFactory: the interface of a WattMeter, none for other objects.
    static QAccessibleInterface *create(const QString &className, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    WattMeter *meter() const;
};

#endif // WATTMETERACCESSIBLE_H
