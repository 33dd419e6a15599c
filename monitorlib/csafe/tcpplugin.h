// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TCPPLUGIN_H
#define TCPPLUGIN_H

#include "monitorlib/monitorplugin.h"

#include <QObject>

// The TCP plugin: a monitor's serial line behind a serial server, "tcp:HOST:PORT", with Qt
// Network behind it and the CSAFE monitor of the program in front.
class TcpPlugin : public QObject, public MonitorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MonitorPlugin_iid)
    Q_INTERFACES(MonitorPlugin)

public:
    BackendChoice makeBackend(
        const std::optional<std::string> &argument, const std::string &setting) const override;
};

#endif // TCPPLUGIN_H
