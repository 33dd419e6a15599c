// SPDX-License-Identifier: GPL-3.0-or-later
#include "csafelinemonitor.h"

#include "csafecommands.h"
#include "frameline.h"
#include "monitorlib/monitorerrors.h"

#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// How long the discovery call waits for the look it starts: a monitor that answers at once is
// found by the call itself, and a silent one holds up the caller no longer than this.
constexpr std::chrono::milliseconds kDiscoveryGrace { 50 };
// How long a look for the monitor waits for its reply: some monitors take about a second.
constexpr std::chrono::milliseconds kProbeTimeout { 1500 };
// How long an identity read keeps its caller, the GUI thread, waiting for the read it starts:
// a moment the window does not show, and longer than a monitor that answers at once takes for
// its version and serial number on a 9600 baud line.
constexpr std::chrono::milliseconds kIdentityWait { 100 };

bool isStatusRequest(const std::vector<uint8_t> &request)
{
    return request == std::vector<uint8_t> { kCsafeGetStatus };
}

} // namespace

CsafeLineMonitor::CsafeLineMonitor(std::string name, LineFactory makeLine)
    : m_device(std::move(name))
    , m_makeLine(std::move(makeLine))
    , m_probe([this] { return probe(); }, kDiscoveryGrace)
{
}

CsafeLineMonitor::~CsafeLineMonitor()
{
    stopBackgroundWork();
    const std::lock_guard lock(m_mutex);
    dropCommandLine();
}

void CsafeLineMonitor::stopBackgroundWork()
{
    m_probe.stop();
}

std::optional<std::string> CsafeLineMonitor::errorText(uint16_t code)
{
    return m_failures.text(code);
}

uint16_t CsafeLineMonitor::initProtocol(uint16_t timeoutMs)
{
    const std::lock_guard lock(m_mutex);
    m_timeout = std::chrono::milliseconds(timeoutMs);
    return kMonitorOk;
}

uint16_t CsafeLineMonitor::makeLine(
    uint16_t /*unitAddress*/, std::unique_ptr<FrameLine> &line, std::string & /*detail*/)
{
    line = m_makeLine();
    return kMonitorOk;
}

uint16_t CsafeLineMonitor::openLine(
    uint16_t unitAddress, std::unique_ptr<FrameLine> &line, std::string &detail)
{
    const uint16_t result = makeLine(unitAddress, line, detail);
    return result == kMonitorOk ? line->open(detail) : result;
}

uint16_t CsafeLineMonitor::exchangeOnce(uint16_t unitAddress, const std::vector<uint8_t> &request,
    std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail,
    bool &lineStayedOpen)
{
    lineStayedOpen = false;
    if (m_commandLine && m_commandThread == QThread::currentThread()
        && m_commandUnit == unitAddress)
        return exchangeOnCommandLine(unitAddress, request, reply, detail);
    std::unique_ptr<FrameLine> line;
    uint16_t result = openLine(unitAddress, line, detail);
    if (result != kMonitorOk)
        return result;
    result = line->exchange(request, isStatusRequest(request), timeout, reply, detail);
    lineStayedOpen = result != kMonitorOk && line->isOpen();
    return result;
}

uint16_t CsafeLineMonitor::exchangeOnCommandLine(uint16_t unitAddress,
    const std::vector<uint8_t> &request, std::vector<uint8_t> &reply, std::string &detail)
{
    QThread *const thread = QThread::currentThread();
    if (m_commandLine && m_commandThread != thread) {
        detail = m_device + " is still open in another thread";
        return kMonitorLinkFailed;
    }
    if (m_commandLine && m_commandUnit != unitAddress)
        dropCommandLine();
    if (!m_commandLine) {
        std::unique_ptr<FrameLine> line;
        const uint16_t result = openLine(unitAddress, line, detail);
        if (result != kMonitorOk)
            return result;
        m_commandLine = std::move(line);
        m_commandThread = thread;
        m_commandUnit = unitAddress;
        // Emitted in the ending thread itself, before it lets go of its event dispatcher.
        m_commandThreadEnd = QObject::connect(
            thread, &QThread::finished, thread, [this, thread] { closeCommandLine(thread); },
            Qt::DirectConnection);
    }
    const uint16_t result
        = m_commandLine->exchange(request, isStatusRequest(request), m_timeout, reply, detail);
    // A line that failed for good is opened afresh by the next command, and so is one whose
    // monitor went silent where the line says so.
    if (!m_commandLine->isOpen()
        || (result == kMonitorTimeout && m_commandLine->renewedAfterSilence()))
        dropCommandLine();
    return result;
}

void CsafeLineMonitor::closeCommandLine(QThread *thread)
{
    const std::lock_guard lock(m_mutex);
    if (m_commandThread == thread)
        dropCommandLine();
}

void CsafeLineMonitor::dropCommandLine()
{
    QObject::disconnect(m_commandThreadEnd);
    m_commandLine.reset();
    m_commandThread = nullptr;
}

ProbeOutcome CsafeLineMonitor::probe()
{
    std::vector<uint8_t> reply;
    std::string detail;
    bool lineStayedOpen = false;
    const std::lock_guard lock(m_mutex);
    const uint16_t result = exchangeOnce(
        0, { kCsafeGetStatus }, std::max(m_timeout, kProbeTimeout), reply, detail, lineStayedOpen);
    if (result != kMonitorOk)
        return { result, 0, detail };
    m_status = reply.front();
    return { kMonitorOk, 1, {} };
}

uint16_t CsafeLineMonitor::discover(MonitorModel /*model*/, uint16_t startAddress, uint16_t &count)
{
    // A serial line holds one monitor, at unit address 0.
    if (startAddress != 0) {
        count = 0;
        return kMonitorOk;
    }
    // The first look may still be waiting for a monitor slow to answer.
    const std::optional<ProbeOutcome> latest = m_probe.latest();
    const ProbeOutcome outcome = latest.value_or(ProbeOutcome { kMonitorTimeout, 0,
        "no reply from " + m_device + " within " + std::to_string(kDiscoveryGrace.count())
            + " ms so far; still listening for up to " + std::to_string(kProbeTimeout.count())
            + " ms" });
    discoveryEnded(outcome.result, outcome.detail, latest.has_value());
    if (outcome.result != kMonitorOk)
        return m_failures.discoveryFailed(outcome.result, outcome.detail);
    m_failures.discoverySucceeded();
    count = outcome.count;
    return kMonitorOk;
}

void CsafeLineMonitor::discoveryEnded(uint16_t result, const std::string &detail, bool lookEnded)
{
    const std::lock_guard lock(m_silenceMutex);
    m_notFound.reset();
    if (result != kMonitorOk)
        m_notFound = Silence { result, detail };
    if (!lookEnded)
        return;
    if (result != kMonitorOk) {
        m_identities.clear();
        ++m_monitorsMissed;
        return;
    }
    // A failed read is tried again; what a monitor that is still there said stays true.
    for (auto unit = m_identities.begin(); unit != m_identities.end();) {
        IdentityReads &reads = unit->second;
        for (auto read = reads.begin(); read != reads.end();)
            read = read->second.result == kMonitorOk ? std::next(read) : reads.erase(read);
        unit = reads.empty() ? m_identities.erase(unit) : std::next(unit);
    }
}

uint16_t CsafeLineMonitor::requestBlock(uint16_t unitAddress, uint8_t id,
    std::vector<uint8_t> &data, std::string &detail, bool &lineStayedOpen)
{
    std::vector<uint8_t> reply;
    {
        const std::lock_guard lock(m_mutex);
        const uint16_t result
            = exchangeOnce(unitAddress, { id }, m_timeout, reply, detail, lineStayedOpen);
        if (result != kMonitorOk)
            return result;
        m_status = reply.front();
    }
    const std::optional<std::vector<CsafeBlock>> blocks
        = splitCsafeReplyBlocks(std::vector<uint8_t>(reply.begin() + 1, reply.end()));
    if (blocks) {
        for (const CsafeBlock &block : *blocks) {
            if (block.id == id) {
                data = block.data;
                return kMonitorOk;
            }
        }
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", id);
    detail = "the reply from " + m_device + " holds no answer to command " + hex;
    return kMonitorBadReply;
}

uint16_t CsafeLineMonitor::identity(
    IdentityField field, uint16_t unitAddress, std::optional<std::string> &text)
{
    if (!mayHaveUnit(unitAddress))
        return kMonitorNoUnit;
    {
        // The caller is the GUI thread: a monitor known to be missing is not asked again.
        const std::lock_guard lock(m_silenceMutex);
        if (m_notFound)
            return m_failures.failed(m_notFound->code, m_notFound->detail);
    }
    const std::optional<FieldRead> read = identityRead(field, unitAddress);
    if (!read) {
        // The read goes on without its caller; a later call takes what it finds.
        return m_failures.failed(kMonitorTimeout,
            "no identity from " + m_device + " within " + std::to_string(kIdentityWait.count())
                + " ms so far; still waiting for its reply");
    }
    if (read->result == kMonitorOk) {
        text = read->text;
        return kMonitorOk;
    }
    if (read->lineStayedOpen) {
        if (std::optional<std::string> standIn = identityStandIn(field, unitAddress)) {
            text = std::move(standIn);
            return kMonitorOk;
        }
    }
    return m_failures.failed(read->result, read->detail);
}

std::optional<CsafeLineMonitor::FieldRead> CsafeLineMonitor::identityRead(
    IdentityField field, uint16_t unitAddress)
{
    const auto found = [this, field, unitAddress]() -> std::optional<FieldRead> {
        const auto unit = m_identities.find(unitAddress);
        if (unit == m_identities.end())
            return std::nullopt;
        const auto read = unit->second.find(field);
        if (read == unit->second.end())
            return std::nullopt;
        return read->second;
    };
    uint64_t missed = 0;
    {
        const std::lock_guard lock(m_silenceMutex);
        if (std::optional<FieldRead> read = found())
            return read;
        // A read under way was waited for once already: a monitor that slow is not waited for
        // again.
        if (!m_identitiesReading.insert(unitAddress).second)
            return std::nullopt;
        missed = m_monitorsMissed;
    }
    m_probe.runWithin(
        [this, unitAddress, missed] { readIdentities(unitAddress, missed); }, kIdentityWait);
    const std::lock_guard lock(m_silenceMutex);
    return found();
}

void CsafeLineMonitor::readIdentities(uint16_t unitAddress, uint64_t missedBefore)
{
    // One version request gives both the firmware and the hardware version.
    FieldRead firmware;
    std::vector<uint8_t> data;
    firmware.result = requestBlock(
        unitAddress, kCsafeGetVersion, data, firmware.detail, firmware.lineStayedOpen);
    std::optional<CsafeVersion> version;
    if (firmware.result == kMonitorOk) {
        version = parseCsafeVersion(data);
        if (!version) {
            firmware.result = kMonitorBadReply;
            firmware.detail = "the version from " + m_device + " has " + std::to_string(data.size())
                + " bytes instead of 5 or 7";
        }
    }
    FieldRead hardware = firmware;
    if (version) {
        firmware.text = csafeFirmwareText(*version);
        hardware.text = csafeHardwareText(*version);
    }

    FieldRead serialNumber;
    if (firmware.result != kMonitorOk && firmware.lineStayedOpen) {
        // A monitor that left the version unanswered is not asked for more until it is found
        // again.
        serialNumber = firmware;
        serialNumber.detail
            = m_device + " left an identity read unanswered since it was last found";
    } else {
        serialNumber.result = requestBlock(
            unitAddress, kCsafeGetSerial, data, serialNumber.detail, serialNumber.lineStayedOpen);
        if (serialNumber.result == kMonitorOk)
            serialNumber.text = csafeSerialText(data);
    }

    const std::lock_guard lock(m_silenceMutex);
    m_identitiesReading.erase(unitAddress);
    // A look that found the monitor gone meanwhile makes what was read here worthless.
    if (m_monitorsMissed == missedBefore)
        m_identities[unitAddress] = { { IdentityField::FirmwareVersion, std::move(firmware) },
            { IdentityField::HardwareVersion, std::move(hardware) },
            { IdentityField::SerialNumber, std::move(serialNumber) } };
}

uint16_t CsafeLineMonitor::command(
    uint16_t unitAddress, const std::vector<uint32_t> &elements, std::vector<uint32_t> &reply)
{
    if (!mayHaveUnit(unitAddress))
        return kMonitorNoUnit;
    std::vector<uint8_t> request;
    for (const uint32_t element : elements) {
        if (element > 0xFF)
            return kMonitorBadArgument;
        request.push_back(static_cast<uint8_t>(element));
    }
    std::vector<uint8_t> contents;
    std::string detail;
    const std::lock_guard lock(m_mutex);
    const uint16_t result = exchangeOnCommandLine(unitAddress, request, contents, detail);
    if (result != kMonitorOk)
        return m_failures.failed(result, detail);
    m_status = contents.front();
    reply.assign(contents.begin() + 1, contents.end());
    // The library may still refuse the reply (too long); that failure has no detail here.
    m_failures.commandSucceeded();
    return kMonitorOk;
}

uint8_t CsafeLineMonitor::status()
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}
