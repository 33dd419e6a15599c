// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORPLUGINS_H
#define MONITORPLUGINS_H

#include "backendfactory.h"

#include <optional>
#include <string>

// The backend that the monitor plugin called name ("ble", "tcp") makes for argument, or the
// refusal of setting in one line that names the plugin's file and why it cannot be loaded. The
// plugin lies in a folder fixed relative to the program's own file, and is loaded on first use
// and kept for the program's life; one that failed is tried again on the next call, so that one
// put in place while the program runs is found.
BackendChoice makeBackendWithPlugin(const std::string &name,
    const std::optional<std::string> &argument, const std::string &setting);

#endif // MONITORPLUGINS_H
