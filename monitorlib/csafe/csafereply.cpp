// SPDX-License-Identifier: GPL-3.0-or-later
#include "csafereply.h"

#include "monitorlib/monitorerrors.h"

// Sorts the bytes received on a line into a verdict on the awaited reply, then words that verdict
// as a result code and a detail text. The scan takes whole pieces off the front of the buffer and
// records what they were in the caller's scan object, so it can be called again with the same two
// objects as more bytes arrive. Once the state leaves Waiting, further calls change nothing. The
// result function runs after the wait and also needs the unscanned rest of the buffer.
void scanCsafeReply(std::vector<uint8_t> &received, bool statusOnlyAnswers, CsafeReplyScan &scan)
{
    using State = CsafeReplyScan::State;
    while (scan.state == State::Waiting) {
        const CsafePiece piece = nextCsafePiece(received.data(), received.size());
        switch (piece.kind) {
        case CsafePieceKind::Incomplete:
            // An unfinished frame stays in the buffer, so its remaining bytes can be appended
            // before the next call.
            return;
        case CsafePieceKind::TooLong:
            scan.state = State::TooLong;
            break;
        case CsafePieceKind::Noise:
            scan.noise = true;
            scan.dropped += piece.size;
            break;
        case CsafePieceKind::Unterminated:
            scan.cutShort = true;
            scan.dropped += piece.size;
            break;
        case CsafePieceKind::Frame: {
            CsafeFrame frame;
            const CsafeFrameError error = decodeCsafeFrame(received.data(), piece.size, frame);
            if (error == CsafeFrameError::BadChecksum) {
                scan.state = State::BadChecksum;
            } else if (error != CsafeFrameError::None) {
                scan.state = State::Garbled;
                scan.frameError = error;
            } else if (frame.contents.empty()) {
                scan.state = State::NoStatus;
            } else if (frame.contents.size() > 1 || statusOnlyAnswers) {
                // Contents hold at least the status byte here, which lets callers take the front
                // of a successful reply unchecked.
                scan.state = State::Reply;
                scan.contents = std::move(frame.contents);
            } else {
                // A lone status byte, such as contents of 0x01, does not end the wait unless the
                // request was one that only a status answers.
                scan.statusFrames = true;
            }
            break;
        }
        }
        // Bytes behind a piece that settled the state stay in the buffer.
        received.erase(
            received.begin(), received.begin() + static_cast<std::ptrdiff_t>(piece.size));
    }
}

uint16_t csafeReplyResult(CsafeReplyScan &scan, const std::vector<uint8_t> &received,
    const std::string &device, std::chrono::milliseconds budget, std::vector<uint8_t> &reply,
    std::string &detail)
{
    const std::string from = "the reply from " + device;
    const std::string within = " within " + std::to_string(budget.count()) + " ms";
    switch (scan.state) {
    case CsafeReplyScan::State::Reply:
        // Moves the contents out, so a scan yields its reply only once.
        reply = std::move(scan.contents);
        return kMonitorOk;
    case CsafeReplyScan::State::BadChecksum:
        detail = from + " has a checksum that does not match its contents";
        return kMonitorBadChecksum;
    case CsafeReplyScan::State::Garbled:
        detail = from + " is garbled: " + csafeFrameErrorText(scan.frameError);
        return kMonitorGarbled;
    case CsafeReplyScan::State::NoStatus:
        detail = from + " has no status byte";
        return kMonitorBadReply;
    case CsafeReplyScan::State::TooLong:
        detail = from + " is longer than " + std::to_string(kCsafeMaxFrameBytes) + " bytes";
        return kMonitorReplyTooLong;
    case CsafeReplyScan::State::Waiting:
        break;
    }
    // The wait is over: say what came instead of the reply, if anything did.
    if (!received.empty() || scan.cutShort) {
        // While still waiting, a non-empty buffer holds the start of an unfinished frame. This is
        // tested before noise, so a cut-off frame outranks stray bytes.
        detail = from + " ended without its stop flag";
        return kMonitorNoStopFlag;
    }
    if (scan.noise) {
        // The dropped count includes frames cut short, but not status frames.
        detail = device + " sent bytes that form no frame and no reply" + within + " ("
            + std::to_string(scan.dropped) + " bytes dropped"
            + (scan.dropped >= kCsafeFloodBytes ? ", a flood: the wait ended early)" : ")");
        return kMonitorGarbled;
    }
    detail = scan.statusFrames ? "only status frames and no reply from " + device + within
                               : "no reply from " + device + within;
    return kMonitorTimeout;
}
