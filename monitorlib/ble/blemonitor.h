// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLEMONITOR_H
#define BLEMONITOR_H

#include "blelink.h"
#include "blereadings.h"
#include "monitorlib/monitorbackend.h"
#include "monitorlib/monitorfailures.h"

#include <functional>
#include <memory>
#include <mutex>

// Six hexadecimal bytes separated by colons, as in AA:BB:CC:DD:EE:FF.
bool isBluetoothAddress(const std::string &text);

// A rower that publishes its readings over Bluetooth LE in the Fitness Machine Service. The
// rower pushes them; the monitor keeps the latest and answers the poll command from them, so a
// poll never waits on the radio. Discovery returns at once: it reports the rower once the link
// has connected, and otherwise (re)starts the search in the background. A poll that finds the
// connection down asks for a new one too, since the program stops discovering once it has
// found a monitor.
class BleMonitor : public MonitorBackend
{
public:
    using LinkMaker = std::function<std::unique_ptr<BleLink>(BleReadings &readings)>;

    // address: the rower to connect to, or empty for the first rower found. The link is made on
    // the first discovery.
    explicit BleMonitor(std::string address);
    BleMonitor(LinkMaker makeLink, BleReadings::Clock clock);
    ~BleMonitor() override;

    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;
    std::optional<std::string> errorText(uint16_t code) override;
    std::string chosenDevice() const override;

private:
    void requestConnection();

    BleReadings m_readings;
    LinkMaker m_makeLink;

    std::mutex m_linkMutex;
    std::unique_ptr<BleLink> m_link;

    std::mutex m_statusMutex;
    uint8_t m_status = 0;
    MonitorFailures m_failures;
};

#endif // BLEMONITOR_H
