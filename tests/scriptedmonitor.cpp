// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedmonitor.h"

#include "monitorlib/csafe/pollframe.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"

#include <cstdio>

namespace {

// Plays a monitor from stored answers. The setters fill in results, readings or a queue of one-off
// replies; the overrides write down the call and hand back what is stored. command() uses up the
// queue first, otherwise it builds a reply from the readings, and it leaves behind the status byte
// that status() reports. Each public method holds the one mutex throughout, so a test can change
// answers while another thread polls.
std::string hexElements(const std::vector<uint32_t> &elements)
{
    std::string text;
    for (const uint32_t element : elements) {
        char hex[16];
        // The first element gets no leading space: 0x1A and 0x01 give "1A 01".
        std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", element);
        text += hex;
    }
    return text;
}

} // namespace

void ScriptedMonitor::setInitResults(uint16_t driver, uint16_t protocol)
{
    const std::lock_guard lock(m_mutex);
    m_driverResult = driver;
    m_protocolResult = protocol;
}

void ScriptedMonitor::setDiscovery(MonitorModel model, uint16_t result, uint16_t count)
{
    const std::lock_guard lock(m_mutex);
    (model == MonitorModel::KV20 ? m_kv20 : m_kv30) = { result, count };
}

void ScriptedMonitor::setIdentity(
    IdentityField field, uint16_t result, std::optional<std::string> text)
{
    const std::lock_guard lock(m_mutex);
    // The field's value is the index here and in identity(), so the three default texts and kNames
    // must keep the enum's order.
    m_identities[static_cast<int>(field)] = { result, std::move(text) };
}

void ScriptedMonitor::setReadings(uint32_t meters, uint16_t pace, uint16_t power)
{
    const std::lock_guard lock(m_mutex);
    m_meters = meters;
    m_pace = pace;
    m_power = power;
}

void ScriptedMonitor::setStatus(uint8_t status)
{
    const std::lock_guard lock(m_mutex);
    // Reaches status() only with the next reply built from the readings.
    m_readingsStatus = status;
}

void ScriptedMonitor::queueReply(std::vector<uint32_t> reply, uint8_t status)
{
    const std::lock_guard lock(m_mutex);
    m_queue.push_back({ kMonitorOk, std::move(reply), status });
}

void ScriptedMonitor::queueCommandFailure(uint16_t result)
{
    const std::lock_guard lock(m_mutex);
    m_queue.push_back({ result, {}, 0 });
}

std::vector<std::string> ScriptedMonitor::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

int ScriptedMonitor::callCount(const std::string &name) const
{
    const std::lock_guard lock(m_mutex);
    int count = 0;
    for (const std::string &call : m_calls) {
        // The bracket keeps a longer name with the same start from counting: "DDI_init" matches
        // itself or "DDI_init(...", not "DDI_initX".
        if (call == name || call.rfind(name + "(", 0) == 0)
            ++count;
    }
    return count;
}

void ScriptedMonitor::clearCalls()
{
    const std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// The caller must already hold m_mutex; locking it again here would be undefined, as std::mutex is
// not recursive.
void ScriptedMonitor::record(std::string call)
{
    m_calls.push_back(std::move(call));
}

uint16_t ScriptedMonitor::initDriver()
{
    const std::lock_guard lock(m_mutex);
    record("DDI_init");
    return m_driverResult;
}

uint16_t ScriptedMonitor::initProtocol(uint16_t timeoutMs)
{
    const std::lock_guard lock(m_mutex);
    record("CSAFE_init_protocol(" + std::to_string(timeoutMs) + ")");
    return m_protocolResult;
}

uint16_t ScriptedMonitor::discover(MonitorModel model, uint16_t /*startAddress*/, uint16_t &count)
{
    const std::lock_guard lock(m_mutex);
    const bool kv20 = model == MonitorModel::KV20;
    record(kv20 ? "DDI_discover_kv20s(KV20)" : "DDI_discover_kv20s(KV30)");
    const Discovery &answer = kv20 ? m_kv20 : m_kv30;
    // On failure the caller's count keeps its old value.
    if (answer.result == kMonitorOk)
        count = answer.count;
    return answer.result;
}

uint16_t ScriptedMonitor::identity(
    IdentityField field, uint16_t /*unitAddress*/, std::optional<std::string> &text)
{
    static constexpr const char *kNames[]
        = { "DDI_fw_version", "DDI_hw_version", "DDI_serial_number" };
    const std::lock_guard lock(m_mutex);
    const auto index = static_cast<int>(field);
    record(kNames[index]);
    text = m_identities[index].text;
    return m_identities[index].result;
}

uint16_t ScriptedMonitor::command(
    uint16_t /*unitAddress*/, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    const std::lock_guard lock(m_mutex);
    record("CSAFE_command(" + hexElements(elements) + ")");
    // A queued answer goes to whatever command comes next, poll or not, as this comes before the
    // check of the elements.
    if (!m_queue.empty()) {
        QueuedCommand next = std::move(m_queue.front());
        m_queue.pop_front();
        // A queued failure leaves both reply and the last status untouched, so status() still
        // tells of the last command that succeeded.
        if (next.result == kMonitorOk) {
            reply = std::move(next.reply);
            m_lastStatus = next.status;
        }
        return next.result;
    }
    if (!isPollCommand(elements))
        return kMonitorBadCommand;
    // Built at each poll, so new readings show in the very next reply.
    const auto frame = encodePollReply(m_meters, m_pace, m_power);
    reply.assign(frame.begin(), frame.end());
    m_lastStatus = m_readingsStatus;
    return kMonitorOk;
}

uint8_t ScriptedMonitor::status()
{
    const std::lock_guard lock(m_mutex);
    record("CSAFE_get_status");
    return m_lastStatus;
}

std::shared_ptr<ScriptedMonitor> installScriptedMonitor()
{
    auto monitor = std::make_shared<ScriptedMonitor>();
    // The backend and the caller share ownership, so the caller can still read the calls after the
    // monitor is removed.
    installMonitorBackend(monitor);
    return monitor;
}

void removeScriptedMonitor()
{
    installMonitorBackend(nullptr);
}
