// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitoremulator.h"

#include "monitorlib/csafe/csafeframe.h"
#include "monitorlib/csafe/pollframe.h"

#include <cstdio>

namespace {

// The emulated monitor's identity.
constexpr uint8_t kManufacturer = 80;
constexpr uint8_t kCid = 1;
constexpr uint8_t kModel = 20;
constexpr uint8_t kVersion = 1;
constexpr uint8_t kRelease = 4;
constexpr const char *kSerialNumber = "200000042";

// Extended replies go from this unit to the host.
constexpr uint8_t kHostAddress = 0x00;
constexpr uint8_t kUnitAddress = 0x01;

// Counted without the status byte, which comes in front of them.
constexpr std::size_t kTooLongElements = 70;
constexpr uint8_t kGarbage[] = { 'n', 'o', 'i', 's', 'e', 0x00, 0x7F };

// Two upper-case digits per byte with spaces between, for the notes: the bytes 1 and 171 give "01
// AB". The buffer of 4 just holds a space, two digits and the terminator.
std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string text;
    for (const uint8_t byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, text.empty() ? "%02X" : " %02X", byte);
        text += pair;
    }
    return text;
}

} // namespace

MonitorEmulator::MonitorEmulator(RowingSession session, const EmulatorOptions &options)
    : m_rower(std::move(session))
    , m_options(options)
{
}

// Input need not arrive frame by frame. New bytes join m_pending, complete pieces are cut from its
// front and each gives one Answer, in order; an unfinished piece stays for the next call. All
// pieces of one call share the same time.
std::vector<MonitorEmulator::Answer> MonitorEmulator::receive(
    const uint8_t *bytes, std::size_t size, double seconds)
{
    m_pending.insert(m_pending.end(), bytes, bytes + size);
    std::vector<Answer> answers;
    for (;;) {
        const CsafePiece piece = nextCsafePiece(m_pending.data(), m_pending.size());
        if (piece.kind == CsafePieceKind::Incomplete)
            break;
        if (piece.kind == CsafePieceKind::Frame) {
            CsafeFrame frame;
            const CsafeFrameError error = decodeCsafeFrame(m_pending.data(), piece.size, frame);
            if (error == CsafeFrameError::None) {
                // Only frames that decode get here, so bad frames and stray bytes do not count
                // towards --after and --frames.
                answers.push_back(answer(frame.contents, seconds));
            } else {
                // A frame the monitor cannot trust gets no answer; the next status says so.
                m_previousFrame = CsafeFrameStatus::Bad;
                answers.push_back(
                    { {}, std::string("bad frame, not answered: ") + csafeFrameErrorText(error) });
            }
        } else {
            m_previousFrame = CsafeFrameStatus::Bad;
            answers.push_back({ {}, "bytes outside a frame, not answered" });
        }
        // Without this the loop would find the same piece again and never end.
        m_pending.erase(
            m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(piece.size));
    }
    return answers;
}

// Expects m_frames to count the current frame already. With --after 2 --frames 3 the fault hits
// frames 3, 4 and 5; without --frames it hits frame 3 and all that follow; with --frames 0 it hits
// none.
bool MonitorEmulator::faultNow() const
{
    return m_options.fault != EmulatorFault::None && m_frames > m_options.faultAfter
        && (m_options.faultFrames < 0 || m_frames <= m_options.faultAfter + m_options.faultFrames);
}

// Call it once per reply, because each call flips the toggle bit; the first reply has it set. It
// reports m_previousFrame as it stands, so the current frame's own result must be stored only
// after the call. The state is in use only once a poll has started the rower and the power is
// above 0.
uint8_t MonitorEmulator::nextStatus()
{
    m_toggle = !m_toggle;
    const uint8_t state = m_start && m_rower.power() > 0 ? kCsafeStateInUse : kCsafeStateReady;
    return static_cast<uint8_t>((m_toggle ? kCsafeFrameToggle : 0)
        | static_cast<uint8_t>(m_previousFrame) << kCsafePreviousFrameShift | state);
}

// Builds the unframed reply, which starts with the status byte. The poll is recognised as a whole
// request and answered from the rower; other requests are split into commands that are answered
// one by one.
std::vector<uint8_t> MonitorEmulator::replyContents(
    const std::vector<uint8_t> &request, double seconds)
{
    const std::vector<uint32_t> elements(request.begin(), request.end());
    if (isPollCommand(elements)) {
        if (!m_start)
            m_start = seconds;
        // The rower's time counts from the first poll, which therefore advances to 0. This comes
        // before the reading of distance, pace and power, and before nextStatus, which looks at
        // the power too.
        m_rower.advanceTo(seconds - *m_start);
        const auto poll = encodePollReply(m_rower.meters(), m_rower.pace(), m_rower.power());
        std::vector<uint8_t> reply { nextStatus() };
        reply.insert(reply.end(), poll.begin(), poll.end());
        m_previousFrame = CsafeFrameStatus::Ok;
        return reply;
    }

    std::vector<uint8_t> blocks;
    bool rejected = false;
    const std::optional<std::vector<CsafeBlock>> commands = splitCsafeCommands(request);
    for (const CsafeBlock &command : commands.value_or(std::vector<CsafeBlock> {})) {
        // Needs no block of its own, since the status byte leads the reply anyway.
        if (command.id == kCsafeGetStatus)
            continue;
        if (command.id == kCsafeGetVersion) {
            appendCsafeBlock(
                blocks, command.id, { kManufacturer, kCid, kModel, kVersion, kRelease });
        } else if (command.id == kCsafeGetSerial) {
            const std::string serial = kSerialNumber;
            appendCsafeBlock(
                blocks, command.id, std::vector<uint8_t>(serial.begin(), serial.end()));
        } else {
            // An unknown command does not stop the others: the rest of the request is still
            // answered, and the rejection shows in the next reply's status.
            rejected = true;
        }
    }
    std::vector<uint8_t> reply { nextStatus() };
    reply.insert(reply.end(), blocks.begin(), blocks.end());
    // A request that could not be split counts as bad; its reply is the status byte alone.
    m_previousFrame = !commands ? CsafeFrameStatus::Bad
        : rejected              ? CsafeFrameStatus::Reject
                                : CsafeFrameStatus::Ok;
    return reply;
}

std::vector<uint8_t> MonitorEmulator::framed(const std::vector<uint8_t> &contents) const
{
    return m_options.extended ? encodeCsafeExtendedFrame(kHostAddress, kUnitAddress, contents)
                              : encodeCsafeFrame(contents);
}

MonitorEmulator::Answer MonitorEmulator::answer(const std::vector<uint8_t> &request, double seconds)
{
    // Counted before faultNow, which compares the number of this very frame.
    ++m_frames;
    const std::string heard = "frame " + std::to_string(m_frames) + " [" + hex(request) + "]: ";
    const bool fault = faultNow();
    // Leaves before replyContents, so a silent frame neither starts nor advances the rower and
    // flips no toggle bit.
    if (fault && m_options.fault == EmulatorFault::Silent)
        return { {}, heard + "silent" };

    std::vector<uint8_t> contents = replyContents(request, seconds);
    Answer answer;
    // Reuses the reply's own status byte, because a second nextStatus would flip the toggle twice.
    // The frame is built before the fault is applied, so it stays well formed.
    if (m_options.unsolicited)
        answer.bytes = framed({ contents.front() });
    std::vector<uint8_t> reply;
    std::string what = "answered";
    switch (fault ? m_options.fault : EmulatorFault::None) {
    case EmulatorFault::BadChecksum: {
        // XOR with a value other than 0 always changes the checksum, so it can't be right by
        // chance. It is added before the stuffing, so that it is escaped like the other bytes if
        // it equals a flag.
        contents.push_back(static_cast<uint8_t>(csafeChecksum(contents) ^ 0x5A));
        reply = { kCsafeStartFlag };
        const std::vector<uint8_t> body = stuffCsafeBytes(contents);
        reply.insert(reply.end(), body.begin(), body.end());
        reply.push_back(kCsafeStopFlag);
        what = "answered with a bad checksum";
        break;
    }
    case EmulatorFault::NoStopFlag:
        reply = framed(contents);
        // The stop flag is the last byte of a frame.
        reply.pop_back();
        what = "answered without the stop flag";
        break;
    case EmulatorFault::Garbled:
        reply.assign(std::begin(kGarbage), std::end(kGarbage));
        what = "answered with bytes that form no frame";
        break;
    case EmulatorFault::TooLong:
        // Makes 71 bytes, the status byte and 70 elements. What the real reply had stays in front
        // and the rest is filler.
        contents.resize(1 + kTooLongElements, 0x11);
        reply = framed(contents);
        what = "answered with " + std::to_string(kTooLongElements) + " elements";
        break;
    case EmulatorFault::None:
    case EmulatorFault::Silent:
        reply = framed(contents);
        break;
    }
    // Appended, since a status frame may already be there.
    answer.bytes.insert(answer.bytes.end(), reply.begin(), reply.end());
    answer.note = heard + what + (m_options.unsolicited ? " after a status frame" : "");
    return answer;
}
