// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORMODULE_H
#define MONITORMODULE_H

#include "backendfactory.h"

#include <optional>
#include <string>
#include <vector>

// What a monitor module gives the program: a backend that needs a library of its own (hidapi,
// Qt Serial Port, Qt Network, Qt Bluetooth) lives in a module that the factory opens only when
// its setting is chosen, so that a program playing another monitor never loads that library.
// Each module exports one C function, kMonitorModuleEntry, that returns this table.
struct MonitorModuleTable
{
    // The program's version that the module was built with; a module from another build is
    // refused, since the two share classes whose layout may have changed.
    const char *version;
    // Makes the backend for argument (what follows "PREFIX:", or nothing for the bare prefix);
    // setting names the whole setting in messages.
    BackendChoice (*make)(const std::optional<std::string> &argument, const std::string &setting);
    // The nodes of the monitors attached now, in unit address order; null for a module that
    // cannot tell without connecting.
    std::vector<std::string> (*attachedMonitors)();
};

using MonitorModuleEntry = const MonitorModuleTable *(*)();
constexpr const char *kMonitorModuleEntry = "powerhold_monitor_module";

// A choice that sets up nothing, for the reason message.
inline BackendChoice refusedBackend(uint16_t error, std::string message)
{
    return { nullptr, error, std::move(message), {} };
}

#endif // MONITORMODULE_H
