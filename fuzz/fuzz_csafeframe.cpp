// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the input as bytes from a serial line: looks for a reply in it the way the link does,
// splits it into pieces and decodes every frame, then what the link reads from the contents.
#include "monitorlib/csafe/csafecommands.h"
#include "monitorlib/csafe/csafeframe.h"
#include "monitorlib/csafe/csafereply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    for (const bool statusOnlyAnswers : { false, true }) {
        std::vector<uint8_t> received(data, data + size);
        CsafeReplyScan scan;
        scanCsafeReply(received, statusOnlyAnswers, scan);
        if (received.size() > size
            || (scan.state == CsafeReplyScan::State::Reply) == scan.contents.empty())
            std::abort();
    }

    std::size_t at = 0;
    while (at < size) {
        const CsafePiece piece = nextCsafePiece(data + at, size - at);
        if (piece.kind == CsafePieceKind::Incomplete) {
            CsafeFrame rest;
            if (decodeCsafeFrame(data + at, size - at, rest) == CsafeFrameError::None)
                std::abort(); // a whole frame the splitter did not see
            break;
        }
        if (piece.size == 0 || piece.size > size - at)
            std::abort();
        CsafeFrame frame;
        if (piece.kind == CsafePieceKind::Frame
            && decodeCsafeFrame(data + at, piece.size, frame) == CsafeFrameError::None) {
            // Stuffing leaves no choice: encoding what was decoded gives the same bytes.
            const std::vector<uint8_t> again = frame.extended
                ? encodeCsafeExtendedFrame(frame.destination, frame.source, frame.contents)
                : encodeCsafeFrame(frame.contents);
            if (again != std::vector<uint8_t>(data + at, data + at + piece.size))
                std::abort();
            if (!frame.contents.empty()) {
                const std::vector<uint8_t> afterStatus(
                    frame.contents.begin() + 1, frame.contents.end());
                if (const auto blocks = splitCsafeReplyBlocks(afterStatus)) {
                    for (const CsafeBlock &block : *blocks) {
                        if (const auto version = parseCsafeVersion(block.data))
                            static_cast<void>(
                                csafeFirmwareText(*version) + csafeHardwareText(*version));
                        if (csafeSerialText(block.data).size() != block.data.size())
                            std::abort();
                    }
                }
            }
            static_cast<void>(splitCsafeCommands(frame.contents));
        }
        at += piece.size;
    }
    return 0;
}
