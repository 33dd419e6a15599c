// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SCRIPTEDMONITOR_H
#define SCRIPTEDMONITOR_H

#include "monitorlib/monitorbackend.h"

#include <deque>
#include <memory>
#include <mutex>

// A monitor whose answers a test sets, and which records every call it gets. Out of the box it
// behaves like one working KV20: initialisation and discovery succeed with a count of 1 (KV30:
// success, 0), the identity reads give short texts, and every poll command succeeds with a
// 19-element reply built from the readings of setReadings (all 0 at first) and the status byte of
// setStatus. Every setter may be called at any time from any thread.
class ScriptedMonitor : public MonitorBackend
{
public:
    void setInitResults(uint16_t driver, uint16_t protocol);
    // The answer to every later discovery of model; count is passed on only when result is 0.
    void setDiscovery(MonitorModel model, uint16_t result, uint16_t count);
    // The answer to every later read of field; without text the caller's buffer is left alone.
    void setIdentity(IdentityField field, uint16_t result, std::optional<std::string> text);
    // Readings for the poll replies: tenths of a metre, milliseconds per metre, watts.
    void setReadings(uint32_t meters, uint16_t pace, uint16_t power);
    void setStatus(uint8_t status);
    // One-off answers to the next commands, taken in order before the readings are used again.
    void queueReply(std::vector<uint32_t> reply, uint8_t status = 0x05);
    void queueCommandFailure(uint16_t result);

    // Each call as "NAME" or "NAME(ARGUMENTS)", NAME being the library function without its
    // tkcmdset prefix: "DDI_init", "CSAFE_init_protocol(100)", "DDI_discover_kv20s(KV20)",
    // "DDI_fw_version", "DDI_hw_version", "DDI_serial_number", "CSAFE_command(1A 01 A3 A6 B4)",
    // "CSAFE_get_status".
    std::vector<std::string> calls() const;
    int callCount(const std::string &name) const;
    void clearCalls();

    uint16_t initDriver() override;
    uint16_t initProtocol(uint16_t timeoutMs) override;
    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;

private:
    struct Discovery
    {
        uint16_t result = 0;
        uint16_t count = 0;
    };
    struct Identity
    {
        uint16_t result = 0;
        std::optional<std::string> text;
    };
    struct QueuedCommand
    {
        uint16_t result = 0;
        std::vector<uint32_t> reply;
        uint8_t status = 0;
    };

    void record(std::string call);

    mutable std::mutex m_mutex;
    uint16_t m_driverResult = 0;
    uint16_t m_protocolResult = 0;
    Discovery m_kv20 { 0, 1 };
    Discovery m_kv30 { 0, 0 };
    Identity m_identities[3]
        = { { 0, "SCRIPTED FW 1.0" }, { 0, "SCRIPTED HW A" }, { 0, "SCRIPTED SN 42" } };
    uint32_t m_meters = 0;
    uint16_t m_pace = 0;
    uint16_t m_power = 0;
    uint8_t m_readingsStatus = 0x05;
    uint8_t m_lastStatus = 0;
    std::deque<QueuedCommand> m_queue;
    std::vector<std::string> m_calls;
};

// Puts a fresh scripted monitor behind the monitor library's functions, in place of the monitor
// the program selected, and returns it. It stays until removeScriptedMonitor or the next
// installScriptedMonitor; tkcmdsetDDI_init then keeps it.
std::shared_ptr<ScriptedMonitor> installScriptedMonitor();
void removeScriptedMonitor();

#endif // SCRIPTEDMONITOR_H
