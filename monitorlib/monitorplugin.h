// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORPLUGIN_H
#define MONITORPLUGIN_H

#include "backendfactory.h"

#include <QtPlugin>

#include <optional>
#include <string>

// What a monitor plugin gives the program: a backend whose library would cost every start of
// the program (Qt Bluetooth, Qt Network) lives in a plugin that the factory loads only when its
// setting is chosen. A plugin makes the backends of one form of the setting.
class MonitorPlugin
{
public:
    virtual ~MonitorPlugin();

    // The backend for argument, what follows "PREFIX:" (nothing for the bare prefix), or the
    // refusal; setting names the whole setting in messages.
    virtual BackendChoice makeBackend(
        const std::optional<std::string> &argument, const std::string &setting) const = 0;
};

// The version follows the program's: a plugin of another build is refused, since the classes it
// shares with the program may have changed.
#define MonitorPlugin_iid "org.example.powerhold.MonitorPlugin/" POWERHOLD_PLUGIN_VERSION
Q_DECLARE_INTERFACE(MonitorPlugin, MonitorPlugin_iid)

#endif // MONITORPLUGIN_H
