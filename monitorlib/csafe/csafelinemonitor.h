// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CSAFELINEMONITOR_H
#define CSAFELINEMONITOR_H

#include "monitorlib/backgroundprobe.h"
#include "monitorlib/monitorbackend.h"
#include "monitorlib/monitorfailures.h"

#include <QMetaObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class QThread;
class FrameLine;

// A monitor that speaks CSAFE over a line, whatever carries the frames: a serial port, a serial
// server on the network, HID reports on USB (UsbMonitor adds what is USB's own). Each use opens
// a line of its own. Discovery looks for the monitor on a thread of its own (BackgroundProbe),
// which opens a line, asks for the status and closes it again, waiting long enough for a
// monitor slow to answer; the discovery call itself waits only a moment. The identity is read
// on that thread too, all of it in one go when a field is first asked for, and the caller waits
// for it only a moment: a monitor slow to answer gives its identity to a later call, which
// takes what the read found. Identity reads fail at once while the last discovery found no
// monitor, or once the monitor has left one unanswered since it was last found. The first
// command of a thread opens a line that stays open for that thread's later commands and is closed
// in the thread itself when it finishes, so every line is used only by the thread it belongs to.
// Destroy the monitor only once the threads that sent commands have ended.
class CsafeLineMonitor : public MonitorBackend
{
public:
    // Makes a line that is not open yet; called from any thread, the line's own.
    using LineFactory = std::function<std::unique_ptr<FrameLine>()>;

    // name is how messages name the monitor: its device path, or its host and port. makeLine
    // makes the line to the one monitor, at unit address 0.
    CsafeLineMonitor(std::string name, LineFactory makeLine);
    ~CsafeLineMonitor() override;

    uint16_t initProtocol(uint16_t timeoutMs) override;
    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;
    std::optional<std::string> errorText(uint16_t code) override;

protected:
    // The line to the monitor at a unit address, not open yet; a code and a detail where there
    // is none. Called from the thread that will use the line.
    virtual uint16_t makeLine(
        uint16_t unitAddress, std::unique_ptr<FrameLine> &line, std::string &detail);
    // Whether a monitor may stand at a unit address at all; a serial line holds one, at 0.
    virtual bool mayHaveUnit(uint16_t unitAddress) const { return unitAddress == 0; }
    // What stands in for an identity field that the monitor at a unit address did not give,
    // although its line opened; nothing when there is no stand-in.
    virtual std::optional<std::string> identityStandIn(
        IdentityField /*field*/, uint16_t /*unitAddress*/)
    {
        return std::nullopt;
    }
    // Ends the work in the background; a class that overrides the hooks above calls it in its
    // destructor, before the hooks go.
    void stopBackgroundWork();
    // What a discovery came to, so that identity reads do not ask a monitor that is not there.
    // A look still under way (lookEnded false) says nothing about the identity read before it.
    void discoveryEnded(uint16_t result, const std::string &detail, bool lookEnded = true);
    MonitorFailures &failures() { return m_failures; }

private:
    // Why an identity read fails at once: the last discovery found no monitor.
    struct Silence
    {
        uint16_t code = 0;
        std::string detail;
    };
    // What the read of one identity field came to.
    struct FieldRead
    {
        uint16_t result = 0;
        std::optional<std::string> text;
        std::string detail; // why it failed
        bool lineStayedOpen = false; // the monitor was reached but did not answer well
    };
    using IdentityReads = std::map<IdentityField, FieldRead>;

    // What the identity read of a unit found for field, if that read has ended; starts the read
    // on the probe's thread, and waits a moment for it, when none was made since the monitor
    // was last found.
    std::optional<FieldRead> identityRead(IdentityField field, uint16_t unitAddress);
    // Reads every identity field of a unit, on the probe's thread, and keeps what it found
    // unless a look has found no monitor since missedBefore was taken.
    void readIdentities(uint16_t unitAddress, uint64_t missedBefore);
    uint16_t openLine(uint16_t unitAddress, std::unique_ptr<FrameLine> &line, std::string &detail);
    // One exchange on a line of its own, or on the command line when this thread holds it.
    // lineStayedOpen tells a monitor that was reached but did not answer well.
    uint16_t exchangeOnce(uint16_t unitAddress, const std::vector<uint8_t> &request,
        std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail,
        bool &lineStayedOpen);
    // One look for the monitor, on the probe's thread.
    ProbeOutcome probe();
    uint16_t exchangeOnCommandLine(uint16_t unitAddress, const std::vector<uint8_t> &request,
        std::vector<uint8_t> &reply, std::string &detail);
    // Replies to a request for one block, reduced to that block's data.
    uint16_t requestBlock(uint16_t unitAddress, uint8_t id, std::vector<uint8_t> &data,
        std::string &detail, bool &lineStayedOpen);
    void closeCommandLine(QThread *thread);
    // With m_mutex held.
    void dropCommandLine();

    const std::string m_device;
    const LineFactory m_makeLine;

    std::mutex m_mutex; // one exchange at a time
    std::chrono::milliseconds m_timeout { 100 };
    uint8_t m_status = 0;
    std::unique_ptr<FrameLine> m_commandLine;
    QThread *m_commandThread = nullptr;
    uint16_t m_commandUnit = 0;
    QMetaObject::Connection m_commandThreadEnd;

    MonitorFailures m_failures;

    std::mutex m_silenceMutex; // held only for a moment: the GUI thread takes it
    std::optional<Silence> m_notFound; // the last discovery found no monitor
    // Identity reads that have ended, by unit: a failed one until the next discovery, one that
    // succeeded until a look finds the monitor gone.
    std::map<uint16_t, IdentityReads> m_identities;
    std::set<uint16_t> m_identitiesReading; // units whose identity read is under way
    uint64_t m_monitorsMissed = 0; // looks that ended without finding the monitor

    // Last, so that its thread ends before anything it uses goes.
    BackgroundProbe m_probe;
};

#endif // CSAFELINEMONITOR_H
