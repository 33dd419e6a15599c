// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef USBMONITOR_H
#define USBMONITOR_H

#include "monitorlib/csafe/csafelinemonitor.h"

// Monitors on USB that carry CSAFE frames in HID reports on hidraw nodes: the CSAFE monitor over
// hidraw lines, with what is USB's own. Enumeration (udev's) opens only nodes whose report
// descriptor declares a monitor's reports (see isMonitorDescriptor), and a line writes only to
// a handle whose device declares them; unit addresses number the monitors in the order of their
// paths, looked up afresh whenever a line is made, so a monitor that comes back under another
// node is found. A node given by name (a link that udev made, say) is checked when it is opened.
// Discovery opens each monitor's node and closes it again, without a word to the monitor, so it
// stays quick. A monitor that does not answer an identity
// read is named by the strings of its USB descriptor, and a command line whose monitor went
// silent is given up, so that the next command looks for the monitor afresh.
class UsbMonitor : public CsafeLineMonitor
{
public:
    // node: one hidraw node, or nothing for every monitor attached.
    explicit UsbMonitor(std::optional<std::string> node);
    ~UsbMonitor() override;

    // The hidraw nodes of the monitors attached now, in unit address order. Reads sysfs only,
    // opens nothing: cheap enough to call from the GUI thread.
    static std::vector<std::string> attachedMonitors();

    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;

protected:
    uint16_t makeLine(
        uint16_t unitAddress, std::unique_ptr<FrameLine> &line, std::string &detail) override;
    bool mayHaveUnit(uint16_t /*unitAddress*/) const override { return true; }
    std::optional<std::string> identityStandIn(IdentityField field, uint16_t unitAddress) override;

private:
    // The node at a unit address as things stand now.
    uint16_t findNode(uint16_t unitAddress, std::string &node, std::string &detail) const;

    const std::optional<std::string> m_node;
};

#endif // USBMONITOR_H
