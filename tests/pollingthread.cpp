// SPDX-License-Identifier: GPL-3.0-or-later
#include "pollingthread.h"

#include "erg/monitorapi.h"
#include "monitorlib/monitorerrors.h"

namespace {

// Sends one fixed five-element command through the monitor library, once in the caller's thread by
// poll(), or m_polls times in a row by PollingThread, which keeps the result codes and drops the
// replies.
constexpr uint32_t kPoll[] = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };

} // namespace

uint16_t poll(std::vector<uint32_t> &reply, uint16_t unit)
{
    uint32_t buffer[64] = {};
    uint16_t length = 0;
    const uint16_t result = tkcmdsetCSAFE_command(unit, 5, kPoll, &length, buffer);
    // Any other result empties reply, whatever length holds.
    reply.assign(
        buffer, buffer + (result == kMonitorOk || result == kMonitorReplyTooLong ? length : 0));
    return result;
}

PollingThread::PollingThread(int polls)
    : m_polls(polls)
{
}

void PollingThread::run()
{
    m_results.clear();
    for (int i = 0; i < m_polls; ++i) {
        std::vector<uint32_t> reply;
        m_results.append(poll(reply));
    }
}
