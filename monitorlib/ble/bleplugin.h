// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLEPLUGIN_H
#define BLEPLUGIN_H

#include "monitorlib/monitorplugin.h"

#include <QObject>

// The Bluetooth plugin: rowers on Bluetooth LE, "ble" and "ble:ADDRESS", with Qt Bluetooth behind
// them; also the rower that "auto" looks for in the background.
class BlePlugin : public QObject, public MonitorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MonitorPlugin_iid)
    Q_INTERFACES(MonitorPlugin)

public:
    BackendChoice makeBackend(
        const std::optional<std::string> &argument, const std::string &setting) const override;
};

#endif // BLEPLUGIN_H
