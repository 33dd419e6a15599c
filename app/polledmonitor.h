// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef POLLEDMONITOR_H
#define POLLEDMONITOR_H

#include "app/challenge.h"

class T5Erg;

// The monitor link as a challenge reads it: the poll thread's readings, and polling launched
// through the link, which logs the launch.
class PolledMonitor : public Challenge::Monitor
{
public:
    // erg must outlive this object.
    explicit PolledMonitor(T5Erg &erg);

    quint32 power() const override;
    quint32 pace() const override;
    quint32 meters() const override;
    quint32 replyCount() const override;
    bool pollingStopped() const override;
    void launchPolling() override;

private:
    T5Erg &erg;
};

#endif // POLLEDMONITOR_H
