// SPDX-License-Identifier: GPL-3.0-or-later
// The serial module: monitors on a serial port, with Qt Serial Port behind them.
#include "csafelinemonitor.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitormodule.h"
#include "serialline.h"

namespace {

BackendChoice makeSerial(const std::optional<std::string> &argument, const std::string &setting)
{
    if (!argument || argument->empty())
        return refusedBackend(
            kMonitorBadSetting, setting + ": no serial device named after \"serial:\"");
    // The device is opened only by discovery, so that its failures reach the debug log.
    const std::string device = *argument;
    return { std::make_unique<CsafeLineMonitor>(
                 device, [device] { return std::make_unique<SerialLine>(device); }),
        0, {}, {} };
}

constexpr MonitorModuleTable kSerialModule { POWERHOLD_MODULE_VERSION, makeSerial, nullptr };

} // namespace

extern "C" const MonitorModuleTable *powerhold_monitor_module()
{
    return &kSerialModule;
}
