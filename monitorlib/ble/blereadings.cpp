// SPDX-License-Identifier: GPL-3.0-or-later
#include "blereadings.h"

#include "monitorlib/monitorerrors.h"
#include "monitorlib/csafe/pollframe.h"

#include <cstdio>

// The clock is handed in so that a reading's age in poll() and its arrival time in notified() come
// from the same source.
BleReadings::BleReadings(Clock clock)
    : m_clock(std::move(clock))
{
}

// Ignored while connected, so a late word from the search can't replace the connected text or the
// error code.
void BleReadings::searching(const std::string &what)
{
    const std::lock_guard lock(m_mutex);
    if (!m_connected) {
        m_linkState = what;
        m_linkError = kMonitorNotFound;
    }
}

void BleReadings::chose(const std::string &choice)
{
    const std::lock_guard lock(m_mutex);
    m_choice = choice;
}

void BleReadings::connected(const BleDeviceInformation &device)
{
    const std::lock_guard lock(m_mutex);
    m_connected = true;
    m_device = device;
    m_linkState = "connected to the Bluetooth rower " + device.address;
    // Readings of an earlier connection must not answer for this one: with m_lastReading empty,
    // poll() times out until the first notification is taken. The frame toggle and the choice
    // carry over.
    m_data = {};
    m_distance = {};
    m_lastReading.reset();
    m_lastRefusal.clear();
}

// Leaves the device and readings in place; poll() tests m_connected first, so they answer nothing
// until the next connection clears them.
void BleReadings::disconnected(const std::string &reason, uint16_t code)
{
    const std::lock_guard lock(m_mutex);
    m_connected = false;
    m_linkState = reason;
    m_linkError = code;
}

std::string BleReadings::notified(const std::vector<uint8_t> &bytes)
{
    std::string error;
    // Decoding touches no member, so it runs before the lock and keeps waiting polls short.
    const std::optional<FtmsRowerData> data
        = decodeFtmsRowerData(bytes.data(), bytes.size(), error);
    const std::lock_guard lock(m_mutex);
    if (!data) {
        m_lastRefusal = error;
        return error;
    }
    mergeFtmsRowerData(m_data, *data);
    m_lastReading = m_clock();
    // The distance comes from this notification alone, since a merged one would pass for a fresh
    // figure. The speed comes from the merged readings, so the merge must come first.
    m_distance.notified(data->totalDistance, ftmsSpeed(m_data), *m_lastReading);
    return {};
}

bool BleReadings::isConnected() const
{
    const std::lock_guard lock(m_mutex);
    return m_connected;
}

std::string BleReadings::address() const
{
    const std::lock_guard lock(m_mutex);
    return m_device.address;
}

std::string BleReadings::choice() const
{
    const std::lock_guard lock(m_mutex);
    return m_connected ? m_choice : std::string();
}

uint16_t BleReadings::linkError() const
{
    const std::lock_guard lock(m_mutex);
    return m_linkError;
}

std::string BleReadings::linkState() const
{
    const std::lock_guard lock(m_mutex);
    return m_linkState;
}

std::string BleReadings::identity(IdentityField field) const
{
    const std::lock_guard lock(m_mutex);
    return bleIdentityText(m_device, field);
}

uint16_t BleReadings::poll(std::vector<uint32_t> &reply, uint8_t &status, std::string &detail)
{
    const std::lock_guard lock(m_mutex);
    if (!m_connected) {
        detail = "no reading from a Bluetooth rower: " + m_linkState;
        return kMonitorTimeout;
    }
    const auto now = m_clock();
    // A reading exactly 4000 ms old still answers.
    if (!m_lastReading || now - *m_lastReading > kStaleAfter) {
        if (!m_lastReading) {
            detail = "no reading yet from the Bluetooth rower " + m_device.address;
        } else {
            char age[32];
            std::snprintf(age, sizeof age, "%.1f s",
                std::chrono::duration<double>(now - *m_lastReading).count());
            detail = "the latest reading from the Bluetooth rower " + m_device.address + " is "
                + age + " old";
        }
        if (!m_lastRefusal.empty())
            detail += "; its last notification was refused: " + m_lastRefusal;
        return kMonitorTimeout;
    }
    const auto frame
        = encodePollReply(m_distance.tenthsAt(now), ftmsPollPace(m_data), ftmsPollPower(m_data));
    reply.assign(frame.begin(), frame.end());
    // Flips on answered polls only, so two successive good replies differ in this bit even when
    // their readings are equal.
    m_toggle = !m_toggle;
    status = static_cast<uint8_t>((m_toggle ? kCsafeFrameToggle : 0)
        | (ftmsPollPower(m_data) > 0 ? kCsafeStateInUse : kCsafeStateReady));
    return kMonitorOk;
}
