// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIMULATEDROWER_H
#define SIMULATEDROWER_H

#include "rowingsession.h"

#include <cstdint>

// Seconds per metre at a power, from the rowing power law P = 2.8 / p^3; 0 when there is no
// stroke (under half a watt).
double paceForPower(double watts);

// The readings a rowing monitor reports for a power and a distance: watts, seconds per metre
// times 1000 (0 without a stroke), and tenths of a whole metre, each kept within its field.
uint16_t powerReading(double watts);
uint16_t paceReading(double watts);
uint32_t metersReading(double metres);

// A rower following a session: the power of the moment, the pace that goes with it and the
// distance covered, in the units a rowing monitor reports. Time is passed in, so the model
// runs as fast as a test likes.
class SimulatedRower
{
public:
    explicit SimulatedRower(RowingSession session);

    // Moves the session on to the given time since its start, covering distance on the way.
    // Times earlier than the current one are ignored.
    void advanceTo(double seconds);

    double seconds() const { return m_seconds; }
    // Tenths of a metre rowed since the start.
    uint32_t meters() const;
    // Seconds per metre times 1000; 0 without a stroke.
    uint16_t pace() const;
    // Watts.
    uint16_t power() const;

private:
    double speedAt(double seconds) const;

    RowingSession m_session;
    double m_seconds = 0;
    double m_metres = 0;
};

#endif // SIMULATEDROWER_H
