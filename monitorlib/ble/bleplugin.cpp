// SPDX-License-Identifier: GPL-3.0-or-later
#include "bleplugin.h"

#include "blemonitor.h"
#include "monitorlib/monitorerrors.h"

BackendChoice BlePlugin::makeBackend(
    const std::optional<std::string> &argument, const std::string &setting) const
{
    if (argument && !isBluetoothAddress(*argument))
        return refusedBackend(kMonitorBadSetting,
            setting + ": \"ble:\" takes a Bluetooth address such as AA:BB:CC:DD:EE:FF");
    // The search starts with the first discovery, which returns at once.
    return { std::make_unique<BleMonitor>(argument.value_or("")), 0, {}, {} };
}
