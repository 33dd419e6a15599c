// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITOREMULATOR_H
#define MONITOREMULATOR_H

#include "emulatoroptions.h"
#include "monitorlib/csafe/csafecommands.h"
#include "monitorlib/sim/simulatedrower.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The monitor side of a CSAFE serial line, with a simulated rower on the machine: takes the bytes
// that the host sends and gives the bytes to send back. It answers GetStatus, GetVersion,
// GetSerial and the poll for distance, pace and power, and puts the chosen fault into its
// answers. No I/O: time comes in with the bytes.
class MonitorEmulator
{
public:
    // What became of one frame from the host: the bytes sent back (none when silent) and a
    // line saying what happened.
    struct Answer
    {
        std::vector<uint8_t> bytes;
        std::string note;
    };

    MonitorEmulator(RowingSession session, const EmulatorOptions &options);

    // seconds: a steady clock; the rower starts at the first poll.
    std::vector<Answer> receive(const uint8_t *bytes, std::size_t size, double seconds);

private:
    Answer answer(const std::vector<uint8_t> &request, double seconds);
    std::vector<uint8_t> replyContents(const std::vector<uint8_t> &request, double seconds);
    uint8_t nextStatus();
    std::vector<uint8_t> framed(const std::vector<uint8_t> &contents) const;
    bool faultNow() const;

    SimulatedRower m_rower;
    EmulatorOptions m_options;
    std::optional<double> m_start;
    std::vector<uint8_t> m_pending;
    int m_frames = 0;
    bool m_toggle = false;
    CsafeFrameStatus m_previousFrame = CsafeFrameStatus::Ok;
};

#endif // MONITOREMULATOR_H
