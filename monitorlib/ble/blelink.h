// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLELINK_H
#define BLELINK_H

// The Bluetooth side of a BLE monitor: it finds the rower, connects, reads its identity and
// subscribes to its readings, reporting all of it to the monitor's BleReadings from a thread of
// its own. Tests put a scripted link in its place.
class BleLink
{
public:
    virtual ~BleLink();

    // Starts finding and connecting to the rower in the background, unless a connection is up or
    // on its way; returns at once. Called from any thread.
    virtual void connectInBackground() = 0;
};

#endif // BLELINK_H
