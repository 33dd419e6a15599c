// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORPLUGINS_H
#define MONITORPLUGINS_H

#include "backendfactory.h"

#include <optional>
#include <string>

class MonitorPlugin;

// The folder of the monitor plugins: fixed relative to the program's own file, as the package
// installs them, and as the build folder holds them beside the program it builds. Empty when the
// program cannot find its own file (before the application object exists).
std::string monitorPluginFolder();

// The file of the plugin called name ("ble") in that folder.
std::string monitorPluginFile(const std::string &name);

// The plugin called name, loaded on first use and kept for the program's life, or null with why
// in error: one line that names the file and the loader's reason. A plugin that failed is tried
// again on the next call, so that one put in place while the program runs is found.
MonitorPlugin *loadMonitorPlugin(const std::string &name, std::string &error);

// The backend that the plugin called name makes for argument, or the refusal of setting that
// says why the plugin cannot be loaded.
BackendChoice makeBackendWithPlugin(const std::string &name,
    const std::optional<std::string> &argument, const std::string &setting);

#endif // MONITORPLUGINS_H
