// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef USBMONITOR_H
#define USBMONITOR_H

#include "monitorlib/monitorbackend.h"
#include "monitorlib/monitorfailures.h"

#include <QMetaObject>

#include <chrono>
#include <memory>
#include <mutex>

class HidLine;
class QThread;
struct HidDeviceStrings;

// A monitor on USB that carries CSAFE frames in HID reports, through hidapi's hidraw backend.
// Only nodes whose report descriptor declares a monitor's reports are ever opened (see
// isMonitorDescriptor); unit addresses number them in the order of their paths, looked up afresh
// whenever a handle is opened, so a monitor that comes back under another node is found. Discovery
// opens each such node and closes it again, without a word to the monitor, so it stays quick. The
// identity reads open a handle of their own for one exchange. The first command of a thread
// opens a handle that stays with that thread until it fails, goes silent or the thread
// finishes; the next command then looks for the monitor afresh, so one plugged back in is found
// again. Destroy the monitor only once the threads that sent commands have ended.
class UsbMonitor : public MonitorBackend
{
public:
    // node: one hidraw node, or nothing for every monitor attached.
    explicit UsbMonitor(std::optional<std::string> node);
    ~UsbMonitor() override;

    // The hidraw nodes of the monitors attached now, in unit address order. Reads sysfs only,
    // opens nothing: cheap enough to call from the GUI thread.
    static std::vector<std::string> attachedMonitors();

    uint16_t initProtocol(uint16_t timeoutMs) override;
    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override;
    std::optional<std::string> errorText(uint16_t code) override;

private:
    // The node at a unit address as things stand now.
    uint16_t findNode(uint16_t unitAddress, std::string &node, std::string &detail) const;
    // With m_mutex held.
    uint16_t exchangeOnce(uint16_t unitAddress, const std::vector<uint8_t> &request,
        std::vector<uint8_t> &reply, std::string &detail, std::optional<HidDeviceStrings> &strings);
    uint16_t exchangeOnCommandLine(uint16_t unitAddress, const std::vector<uint8_t> &request,
        std::vector<uint8_t> &reply, std::string &detail);
    void closeCommandLine(QThread *thread);
    void dropCommandLine();
    // Replies to a request for one block, reduced to that block's data; the USB strings when
    // the monitor does not answer.
    uint16_t requestBlock(uint16_t unitAddress, uint8_t id, std::vector<uint8_t> &data,
        std::optional<HidDeviceStrings> &strings);

    const std::optional<std::string> m_node;

    std::mutex m_mutex; // one exchange at a time
    std::chrono::milliseconds m_timeout { 100 };
    uint8_t m_status = 0;
    std::unique_ptr<HidLine> m_commandLine;
    QThread *m_commandThread = nullptr;
    uint16_t m_commandUnit = 0;
    QMetaObject::Connection m_commandThreadEnd;

    MonitorFailures m_failures;
};

#endif // USBMONITOR_H
