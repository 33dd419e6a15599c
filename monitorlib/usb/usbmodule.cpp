// SPDX-License-Identifier: GPL-3.0-or-later
// The USB module: monitors on USB, with hidapi behind them.
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitormodule.h"
#include "usbmonitor.h"

namespace {

BackendChoice makeUsb(const std::optional<std::string> &argument, const std::string &setting)
{
    if (argument && argument->empty())
        return refusedBackend(
            kMonitorBadSetting, setting + ": no hidraw node named after \"usb:\"");
    // Nothing is opened before discovery, so that its failures reach the debug log.
    return { std::make_unique<UsbMonitor>(argument), 0, {}, {} };
}

std::vector<std::string> attachedMonitors()
{
    return UsbMonitor::attachedMonitors();
}

constexpr MonitorModuleTable kUsbModule { POWERHOLD_MODULE_VERSION, makeUsb, attachedMonitors };

} // namespace

extern "C" const MonitorModuleTable *powerhold_monitor_module()
{
    return &kUsbModule;
}
