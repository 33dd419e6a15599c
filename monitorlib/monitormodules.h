// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORMODULES_H
#define MONITORMODULES_H

#include "monitormodule.h"

#include <string>

// The folder that monitor modules are opened from, found from the running program's own file:
// powerhold-modules beside the program in its build folder, else the folder where the package
// installs them, at the same place relative to the program as at install. Never the current
// folder nor anything that the environment names, which would let outside input choose code to
// run. Empty when the program's file cannot be found.
std::string monitorModuleFolder();

// The file of the module called name ("serial") in folder.
std::string monitorModulePath(const std::string &folder, const std::string &name);

// Opens the module called name in folder once per process and never closes it (its threads
// may run until the program exits): later calls get the same table. Null when it cannot be
// opened, with the file and the reason in error, in one line. Thread safe.
const MonitorModuleTable *openMonitorModule(
    const std::string &folder, const std::string &name, std::string &error);

#endif // MONITORMODULES_H
