/*
 * Cuts the received bytes into pieces from the front and lets each one either end the wait or be
 * noted in the scan and passed over. The caller keeps both the buffer and the scan between calls,
 * so a frame may arrive in several parts.
 */
#include "csafereply.h"

void scanCsafeReply(std::vector<uint8_t> &received, bool statusOnlyAnswers, CsafeReplyScan &scan)
{
    using State = CsafeReplyScan::State;
    while (scan.state == State::Waiting) {
        const CsafePiece piece = nextCsafePiece(received.data(), received.size());
        switch (piece.kind) {
        case CsafePieceKind::Incomplete:
            // The state stays Waiting and the partial piece stays in received, to be completed by
            // bytes appended before the next call.
            return;
        case CsafePieceKind::TooLong:
            scan.state = State::TooLong;
            break;
        case CsafePieceKind::Noise:
            scan.noise = true;
            break;
        case CsafePieceKind::Unterminated:
            scan.cutShort = true;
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
                scan.state = State::Reply;
                scan.contents = std::move(frame.contents);
            } else {
                scan.statusFrames = true;
            }
            break;
        }
        }
        // The piece that ended the wait is removed as well, so received then holds only what came
        // after it.
        received.erase(
            received.begin(), received.begin() + static_cast<std::ptrdiff_t>(piece.size));
    }
}
