// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the input as a debug log to replay.
#include "monitorlib/sim/recordedsession.h"

#include <cstdint>
#include <cstdlib>

// Parses the bytes as a recorded session and aborts when the outcome breaks a rule. A refusal must
// come with an error that starts with "line ", and an accepted session must hold at least one poll
// without an error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string error;
    const std::optional<RecordedSession> session
        = parseRecordedSession(std::string(reinterpret_cast<const char *>(data), size), error);
    if (!session) {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    bool anyReply = false;
    int64_t lastTime = -1;
    for (const RecordedPoll &poll : session->polls) {
        anyReply = anyReply || poll.error == 0;
        // Equal times pass and only a step back aborts; a poll with an error must carry no
        // elements.
        if (poll.elements.size() > 64 || (poll.error != 0 && !poll.elements.empty())
            || poll.milliseconds < lastTime || poll.status > 0x3F)
            std::abort();
        lastTime = poll.milliseconds;
    }
    if (!anyReply)
        std::abort();
    return 0;
}
