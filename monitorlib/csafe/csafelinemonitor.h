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

class QThread;
class FrameLine;

// A monitor that speaks CSAFE over a line, whatever carries the frames: a serial port, a serial
// server on the network, HID reports on USB (UsbMonitor adds what is USB's own). Each use opens
// a line of its own. Discovery looks for the monitor on a thread of its own (BackgroundProbe),
// which opens a line, asks for the status and closes it again, waiting long enough for a
// monitor slow to answer; the discovery call itself waits only a moment. The identity reads
// open a line, make their exchange and close it again on that thread too, and keep their caller
// waiting less than a tick of the window's timer; they fail at once while the last discovery
// found no monitor, or once the monitor has left one unanswered since it was found. The first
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
    void discoveryEnded(uint16_t result, const std::string &detail);
    MonitorFailures &failures() { return m_failures; }

private:
    // Why an identity read fails at once.
    struct Silence
    {
        uint16_t code = 0;
        std::string detail;
        bool reached = false; // the monitor's line opened
    };

    std::optional<Silence> knownSilence(uint16_t unitAddress);
    // An identity read on the probe's thread, waited for at most a while.
    uint16_t readIdentityWithin(IdentityField field, uint16_t unitAddress,
        std::optional<std::string> &text, bool &lineStayedOpen);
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
    uint16_t requestBlock(
        uint16_t unitAddress, uint8_t id, std::vector<uint8_t> &data, bool &lineStayedOpen);
    uint16_t readIdentity(IdentityField field, uint16_t unitAddress,
        std::optional<std::string> &text, bool &lineStayedOpen);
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
    std::map<uint16_t, Silence> m_unanswered; // units silent since they were last found

    // Last, so that its thread ends before anything it uses goes.
    BackgroundProbe m_probe;
};

#endif // CSAFELINEMONITOR_H
