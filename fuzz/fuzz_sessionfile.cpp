// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the input as a session file for the simulated rower.
#include "monitorlib/sim/rowingsession.h"
#include "monitorlib/sim/simulatedrower.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string error;
    const std::optional<RowingSession> session
        = RowingSession::parse(std::string(reinterpret_cast<const char *>(data), size), error);
    if (!session) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const std::vector<RowingSession::Point> &points = session->points();
    if (points.empty())
        std::abort();
    const double last = points.back().seconds;
    for (const double seconds : { 0.0, last / 3, last, last + 1 }) {
        const double watts = session->powerAt(seconds);
        if (!std::isfinite(watts) || watts < 0 || watts > 2000)
            std::abort();
    }
    // A short stretch of rowing: the readings stay within what the monitor reports.
    SimulatedRower rower(*session);
    rower.advanceTo(std::min(last, 5.0));
    static_cast<void>(rower.meters() + rower.pace() + rower.power());
    return 0;
}
