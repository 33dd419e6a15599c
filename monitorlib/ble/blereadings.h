// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLEREADINGS_H
#define BLEREADINGS_H

#include "bledeviceinformation.h"
#include "distanceestimate.h"
#include "ftmsrowerdata.h"
#include "monitorlib/monitorbackend.h"
#include "monitorlib/monitorerrors.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a Bluetooth rower has told us, shared between the thread that talks to it and the
// threads that ask the monitor: whether it is connected, its identity, and the latest of every
// reading its Rower Data notifications carried. The poll is answered from here, and fails as a
// silent monitor does when the connection is down or the latest reading is too old. Its distance
// moves on between notifications, as a monitor that counts all the time does.
class BleReadings
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A reading older than this no longer answers a poll: the rower sends about once a second.
    static constexpr std::chrono::milliseconds kStaleAfter { 4000 };

    explicit BleReadings(Clock clock = std::chrono::steady_clock::now);

    // From the Bluetooth side. A connection starts with no readings.
    void searching(const std::string &what);
    // Which rower the link chose among those it heard, and why, in words.
    void chose(const std::string &choice);
    void connected(const BleDeviceInformation &device);
    // The connection dropped, or an attempt to make one failed; code says what discovery
    // reports for it (kMonitorNoAdapter or kMonitorAdapterOff when the computer's side failed).
    void disconnected(const std::string &reason, uint16_t code = kMonitorNotFound);
    // Merges a notification into the readings; a refused one changes nothing and gives the
    // reason (empty when it was taken).
    std::string notified(const std::vector<uint8_t> &bytes);

    // From the monitor.
    bool isConnected() const;
    std::string address() const;
    // The rower chosen, once it has connected; empty before, or when none had to be chosen.
    std::string choice() const;
    // What the link is doing or why it is down, in words for an error text, and the code that
    // discovery reports for it.
    std::string linkState() const;
    uint16_t linkError() const;
    // The rower's own text for the field, or the best it has in its place.
    std::string identity(IdentityField field) const;
    // The 19-element poll reply and its status byte, or kMonitorTimeout and why.
    uint16_t poll(std::vector<uint32_t> &reply, uint8_t &status, std::string &detail);

private:
    const Clock m_clock;
    mutable std::mutex m_mutex;
    bool m_connected = false;
    BleDeviceInformation m_device;
    std::string m_linkState = "looking for a Bluetooth rower";
    uint16_t m_linkError = kMonitorNotFound;
    std::string m_choice;
    FtmsRowerData m_data;
    DistanceEstimate m_distance;
    std::optional<std::chrono::steady_clock::time_point> m_lastReading;
    std::string m_lastRefusal;
    bool m_toggle = false;
};

#endif // BLEREADINGS_H
