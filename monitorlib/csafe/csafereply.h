// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CSAFEREPLY_H
#define CSAFEREPLY_H

#include "csafeframe.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Picking the reply to one request out of the bytes that arrive after it. Noise and frames cut
// short are passed over in case the reply follows them; a status-only frame is the equipment's
// own unless such a frame is the answer (to GetStatus); a damaged frame ends the wait.
struct CsafeReplyScan
{
    enum class State { Waiting, Reply, BadChecksum, Garbled, NoStatus, TooLong };
    State state = State::Waiting;
    std::vector<uint8_t> contents; // Reply: the frame's contents, status byte first
    CsafeFrameError frameError = CsafeFrameError::None; // Garbled: what is wrong with the frame
    // What was passed over while waiting.
    bool noise = false;
    bool cutShort = false;
    bool statusFrames = false;
    std::size_t dropped = 0; // bytes of noise and of frames cut short
};

// More noise than any reply's wait on a 9600 baud line can bring: a peer that sends this much
// that is no frame floods the line, and the wait for the reply ends.
constexpr std::size_t kCsafeFloodBytes = 4096;

// Takes every whole piece off the front of received into scan, until the wait ends or only an
// incomplete piece is left.
void scanCsafeReply(std::vector<uint8_t> &received, bool statusOnlyAnswers, CsafeReplyScan &scan);

// What a finished wait came to, as a monitor library code: the reply's contents, or a one-line
// detail that names the device. received holds what was left unscanned; budget is how long the
// wait lasted.
uint16_t csafeReplyResult(CsafeReplyScan &scan, const std::vector<uint8_t> &received,
    const std::string &device, std::chrono::milliseconds budget, std::vector<uint8_t> &reply,
    std::string &detail);

#endif // CSAFEREPLY_H
