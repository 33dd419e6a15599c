// SPDX-License-Identifier: GPL-3.0-or-later
#include "blemonitor.h"

#include "blecentral.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/csafe/pollframe.h"

#include <cctype>

bool isBluetoothAddress(const std::string &text)
{
    // Six pairs of hex digits and five colons: 6 * 2 + 5 = 17.
    constexpr std::size_t kLength = 17;
    if (text.size() != kLength)
        return false;
    for (std::size_t i = 0; i < kLength; ++i) {
        // Every third character, at indexes 2, 5, 8, 11 and 14, must be a colon.
        const bool separator = i % 3 == 2;
        if (separator ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// The maker keeps its own copy of the address, since it runs only at the first requestConnection,
// after this body has settled the process-wide objects.
BleMonitor::BleMonitor(std::string address)
    : BleMonitor(
        [address](
            BleReadings &readings) { return std::make_unique<BleCentral>(address, readings); },
        std::chrono::steady_clock::now)
{
    // The program makes its monitor on the main thread; the central comes later, on another.
    BleCentral::settleProcessWideObjects();
}

BleMonitor::BleMonitor(LinkMaker makeLink, BleReadings::Clock clock)
    : m_readings(std::move(clock))
    , m_makeLink(std::move(makeLink))
{
}

// The link reports into m_readings from its own thread: it goes first.
BleMonitor::~BleMonitor()
{
    const std::lock_guard lock(m_linkMutex);
    m_link.reset();
}

// The first call makes the link and later ones reuse it; the lock keeps two threads from each
// making one.
void BleMonitor::requestConnection()
{
    const std::lock_guard lock(m_linkMutex);
    if (!m_link)
        m_link = m_makeLink(m_readings);
    m_link->connectInBackground();
}

std::optional<std::string> BleMonitor::errorText(uint16_t code)
{
    return m_failures.text(code);
}

std::string BleMonitor::chosenDevice() const
{
    return m_readings.choice();
}

uint16_t BleMonitor::discover(MonitorModel /*model*/, uint16_t startAddress, uint16_t &count)
{
    // The link holds one rower, at unit address 0.
    if (startAddress != 0) {
        // Success with a count of zero: nothing lies past the one rower, which is no error.
        count = 0;
        return kMonitorOk;
    }
    if (m_readings.isConnected()) {
        m_failures.discoverySucceeded();
        count = 1;
        return kMonitorOk;
    }
    // This does not wait for the rower, so the discovery fails now with the link's present error
    // and state, and a later one succeeds once the link is up.
    requestConnection();
    return m_failures.discoveryFailed(m_readings.linkError(), m_readings.linkState());
}

uint16_t BleMonitor::identity(
    IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
{
    // On this return the caller's text is left as it was.
    if (unitAddress != 0 || !m_readings.isConnected())
        return kMonitorNoUnit;
    // A rower has no identity command to fail: it answers with what it has.
    text = m_readings.identity(field);
    return kMonitorOk;
}

uint16_t BleMonitor::command(
    uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    if (unitAddress != 0)
        return kMonitorNoUnit;
    if (!isPollCommand(elements))
        return kMonitorBadCommand;
    // Filled by the poll and kept local, so that a failed poll leaves the last good m_status in
    // place.
    uint8_t status = 0;
    std::string detail;
    const uint16_t result = m_readings.poll(reply, status, detail);
    if (result != kMonitorOk) {
        // A poll can fail while the rower is still connected; only a lost link needs a new search.
        if (!m_readings.isConnected())
            requestConnection();
        return m_failures.failed(result, detail);
    }
    m_failures.commandSucceeded();
    // A mutex apart from m_linkMutex, so status() need not wait while a link is being made.
    const std::lock_guard lock(m_statusMutex);
    m_status = status;
    return kMonitorOk;
}

uint8_t BleMonitor::status()
{
    const std::lock_guard lock(m_statusMutex);
    return m_status;
}
