// SPDX-License-Identifier: GPL-3.0-or-later
// The Bluetooth module: rowers on Bluetooth LE, with Qt Bluetooth behind them.
#include "blemonitor.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitormodule.h"

namespace {

BackendChoice makeBle(const std::optional<std::string> &argument, const std::string &setting)
{
    if (argument && !isBluetoothAddress(*argument))
        return refusedBackend(kMonitorBadSetting,
            setting + ": \"ble:\" takes a Bluetooth address such as AA:BB:CC:DD:EE:FF");
    // The search starts with the first discovery, which returns at once.
    return { std::make_unique<BleMonitor>(argument.value_or("")), 0, {}, {} };
}

constexpr MonitorModuleTable kBleModule { POWERHOLD_MODULE_VERSION, makeBle, nullptr };

} // namespace

extern "C" const MonitorModuleTable *powerhold_monitor_module()
{
    return &kBleModule;
}
