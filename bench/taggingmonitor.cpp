// SPDX-License-Identifier: GPL-3.0-or-later
#include "taggingmonitor.h"

#include "monitorlib/sim/simulatedmonitor.h"

#include <thread>

namespace {

// Where the power lies in a poll reply: low byte, then high byte.
constexpr std::size_t kPowerLow = 16;
// The higher of the two indexes: a reply longer than this has room for both bytes.
constexpr std::size_t kPowerHigh = 17;

} // namespace

TaggingMonitor::TaggingMonitor(RowingSession session)
    : m_monitor(std::make_unique<SimulatedMonitor>(std::move(session)))
{
}

TaggingMonitor::TaggingMonitor(
    std::unique_ptr<MonitorBackend> monitor, std::chrono::milliseconds delay)
    : m_monitor(std::move(monitor))
    , m_delay(delay)
{
}

uint16_t TaggingMonitor::initProtocol(uint16_t timeoutMs)
{
    return m_monitor->initProtocol(timeoutMs);
}

std::optional<std::string> TaggingMonitor::errorText(uint16_t code)
{
    return m_monitor->errorText(code);
}

uint16_t TaggingMonitor::discover(MonitorModel model, uint16_t startAddress, uint16_t &count)
{
    return m_monitor->discover(model, startAddress, count);
}

uint16_t TaggingMonitor::identity(
    IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
{
    return m_monitor->identity(field, unitAddress, text);
}

uint16_t TaggingMonitor::command(
    uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    // Sleeps before the lock is taken, so a slow monitor does not hold up a thread that asks for
    // the times.
    if (m_delay.count() > 0)
        std::this_thread::sleep_for(m_delay);
    const uint16_t result = m_monitor->command(unitAddress, elements, reply);
    // Failed polls and replies too short to hold the power pass through unchanged, and enter
    // neither the count nor the times.
    if (result != 0 || reply.size() <= kPowerHigh)
        return result;
    const std::lock_guard lock(m_mutex);
    // Runs from 100 to 349 and then starts over: reply 0 gets 100, reply 249 gets 349 and reply
    // 250 gets 100 again.
    const int tag = kFirstTag + m_replies % kTagCount;
    // Splits the tag into the two bytes of the reply: 300 becomes 44 in the low one and 1 in the
    // high one, as 1 * 256 + 44 = 300.
    reply[kPowerLow] = uint32_t(tag & 0xFF);
    reply[kPowerHigh] = uint32_t(tag >> 8);
    m_lastReply = Clock::now();
    if (m_replies == 0)
        m_firstReply = m_lastReply;
    ++m_replies;
    // Once the tags have come round, the new time replaces the one from 250 replies earlier, so
    // the map stays at 250 entries or fewer.
    m_handedOver[tag] = m_lastReply;
    return result;
}

uint8_t TaggingMonitor::status()
{
    return m_monitor->status();
}

std::optional<TaggingMonitor::Clock::time_point> TaggingMonitor::handedOver(int watts) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_handedOver.find(watts);
    if (found == m_handedOver.end())
        return std::nullopt;
    return found->second;
}

double TaggingMonitor::meanPeriodMilliseconds() const
{
    const std::lock_guard lock(m_mutex);
    if (m_replies < 2)
        return 0;
    // There is one gap fewer than there are replies: three replies with 20 ms between first and
    // last give a mean of 10 ms.
    return std::chrono::duration<double, std::milli>(m_lastReply - m_firstReply).count()
        / (m_replies - 1);
}
