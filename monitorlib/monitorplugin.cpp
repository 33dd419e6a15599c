// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorplugin.h"

// Defined out of line, so that one object file holds the vtable.
MonitorPlugin::~MonitorPlugin() = default;
