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

// The first row that the bar's fills cover, down to the bottom row; the height when there is no
// bar. In the yellow and green zones the bar fills the zones below its own in full.
int wattMeterBarCoverTop(WattMeterZone zone, int barTop, const WattMeterScale &scale, int height);

// What one row of the scale shows from its left edge to its frame: a pale zone, the bar over it,
// or, over both, a level line or the bar's two-row marker.
enum class WattMeterRow { PaleRed, PaleYellow, PaleGreen, BarRed, BarYellow, BarGreen, Level };

// Row y of the scale for a bar reaching `zone` with its top at row barTop.
WattMeterRow wattMeterRow(int y, WattMeterZone zone, int barTop, const WattMeterScale &scale);

#endif // WATTMETERSCALE_H
