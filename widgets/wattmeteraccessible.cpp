// SPDX-License-Identifier: GPL-3.0-or-later
#include "wattmeteraccessible.h"

#include "wattmeter.h"

// Presents the gauge to assistive technology as a progress bar that cannot be set: create() makes
// the interface for a WattMeter, and the current and highest values are read from the gauge at
// each query, so no copy is kept.
WattMeterAccessible::WattMeterAccessible(WattMeter *meter)
    : QAccessibleWidget(meter, QAccessible::ProgressBar)
{
}

QAccessibleInterface *WattMeterAccessible::create(const QString &className, QObject *object)
{
    if (className != QLatin1String("WattMeter") || !object || !object->isWidgetType())
        return nullptr;
    return new WattMeterAccessible(static_cast<WattMeter *>(object));
}

void *WattMeterAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The pointer leaves as void *, so it has to be converted to the value interface's base here;
    // that base's address differs from this.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant WattMeterAccessible::currentValue() const
{
    return meter()->watts();
}

void WattMeterAccessible::setCurrentValue(const QVariant &)
{
    // The power comes from the rower alone.
}

QVariant WattMeterAccessible::maximumValue() const
{
    return meter()->maxWatts();
}

QVariant WattMeterAccessible::minimumValue() const
{
    return 0;
}

QVariant WattMeterAccessible::minimumStepSize() const
{
    return 1;
}

WattMeter *WattMeterAccessible::meter() const
{
    return static_cast<WattMeter *>(widget());
}
