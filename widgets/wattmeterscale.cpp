// SPDX-License-Identifier: GPL-3.0-or-later
#include "wattmeterscale.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kUpperLevelFactor = 1.15;

// A band whose span is zero or negative (targets 0 to 6, and 348 W or more for the green
// band) has no finite scale: it is given one watt of span, so a reading one watt into it
// fills it whole, and no division by zero can happen.
float bandScale(double bandHeight, int spanWatts)
{
    return static_cast<float>(bandHeight / std::max(spanWatts, 1));
}

// Truncates a row toward zero. Rows far outside the widget are clipped away when painted,
// so the value is first bounded, which keeps the conversion to int defined.
int truncatedRow(double row, int height)
{
    const double bound = std::max(height, 1);
    return static_cast<int>(std::clamp(row, -bound, bound));
}

} // namespace

int upperWattsForTarget(int target)
{
    const double upper = target * kUpperLevelFactor;
    return static_cast<int>(std::clamp(upper, double(INT_MIN), double(INT_MAX)));
}

WattMeterScale wattMeterScale(int height, int target, int upperWatts, int maxWatts)
{
    const double h = static_cast<float>(height);
    WattMeterScale scale;
    scale.targetY = height - height / 3;
    scale.upperY = height - height / 2;
    scale.redScale = bandScale(h / 3.0, target);
    scale.yellowScale = bandScale(h * 0.5 - h / 3.0, upperWatts - target);
    scale.greenScale = bandScale(h * 0.5, maxWatts - upperWatts);
    return scale;
}

WattMeterZone wattMeterZone(int watts, int target, int upperWatts)
{
    if (watts != 0 && watts < target)
        return WattMeterZone::Red;
    if (target <= watts && watts < upperWatts)
        return WattMeterZone::Yellow;
    if (watts >= upperWatts)
        return WattMeterZone::Green;
    return WattMeterZone::None;
}

int wattMeterBarTop(int watts, int target, int upperWatts, int height, const WattMeterScale &scale)
{
    // The differences are taken in double so that extreme readings cannot overflow.
    switch (wattMeterZone(watts, target, upperWatts)) {
    case WattMeterZone::Red:
        return truncatedRow(height - double(watts) * scale.redScale, height);
    case WattMeterZone::Yellow:
        return truncatedRow(scale.targetY - (double(watts) - target) * scale.yellowScale, height);
    case WattMeterZone::Green:
        return truncatedRow(scale.upperY - (double(watts) - upperWatts) * scale.greenScale, height);
    case WattMeterZone::None:
        break;
    }
    return 0;
}
