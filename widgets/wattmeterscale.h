// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WATTMETERSCALE_H
#define WATTMETERSCALE_H

// Geometry of the watt meter's piecewise linear scale for one widget height: the bottom
// third runs from 0 W to the target, the next sixth from the target to the upper level and
// the top half from the upper level to the top of the scale.
struct WattMeterScale
{
    int targetY = 0; // top edge of the red zone
    int upperY = 0; // top edge of the yellow zone
    float redScale = 0; // pixels per watt of each band
    float yellowScale = 0;
    float greenScale = 0;
};

// The colour zone that a reading's bar reaches.
enum class WattMeterZone { None, Red, Yellow, Green };

// 115 % of the target, truncated toward zero.
int upperWattsForTarget(int target);

WattMeterScale wattMeterScale(int height, int target, int upperWatts, int maxWatts);

WattMeterZone wattMeterZone(int watts, int target, int upperWatts);

// The row of the bar's top (and of its marker) for a reading; 0 when there is no bar.
int wattMeterBarTop(int watts, int target, int upperWatts, int height, const WattMeterScale &scale);

#endif // WATTMETERSCALE_H
