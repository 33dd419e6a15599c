// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CSAFELINEMONITOR_H
#define CSAFELINEMONITOR_H

#include "monitorlib/backgroundprobe.h"
#include "monitorlib/monitorbackend.h"
#include "monitorlib/monitorfailures.h"

#include <QMetaObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class CsafeLine;

// A monitor that speaks CSAFE on a serial line: on a serial port, or behind a serial server on
// the network. Each use opens a line of its own from the factory. Discovery looks for the
// monitor on a thread of its own (BackgroundProbe), which opens a line, asks for the status and
// closes it again, waiting long enough for a monitor slow to answer; the discovery call itself
// waits only a moment. The identity reads open a line, make their exchange and close it again,
// in the calling thread. The first command of a thread opens a line that stays open for that
// thread's later commands and is closed in the thread itself when it finishes, so every line is
// used only by the thread it belongs to. Destroy the monitor only once the threads that sent
// commands have ended.
class CsafeLineMonitor : public MonitorBackend
{
public:
    // Makes a line that is not open yet; called from any thread, the line's own.
    using LineFactory = std::function<std::unique_ptr<CsafeLine>()>;

    // name is how messages name the line: its device path, or its host and port.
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

private:
    // One exchange on a line of its own, or on the command line when this thread holds it.
    uint16_t exchangeOnce(const std::vector<uint8_t> &request, std::chrono::milliseconds timeout,
        std::vector<uint8_t> &reply, std::string &detail);
    // One look for the monitor, on the probe's thread.
    ProbeOutcome probe();
    uint16_t exchangeOnCommandLine(
        const std::vector<uint8_t> &request, std::vector<uint8_t> &reply, std::string &detail);
    // Replies to a request for one block, reduced to that block's data.
    uint16_t requestBlock(uint8_t id, std::vector<uint8_t> &data);
    void closeCommandLine(QThread *thread);
    // With m_mutex held.
    void dropCommandLine();

    const std::string m_device;
    const LineFactory m_makeLine;

    std::mutex m_mutex; // one exchange at a time
    std::chrono::milliseconds m_timeout { 100 };
    uint8_t m_status = 0;
    std::unique_ptr<CsafeLine> m_commandLine;
    QThread *m_commandThread = nullptr;
    QMetaObject::Connection m_commandThreadEnd;

    MonitorFailures m_failures;

    // Last, so that its thread ends before anything it uses goes.
    BackgroundProbe m_probe;
};

#endif // CSAFELINEMONITOR_H
