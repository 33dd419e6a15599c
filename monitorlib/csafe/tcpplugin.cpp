// SPDX-License-Identifier: GPL-3.0-or-later
#include "tcpplugin.h"

#include "csafelinemonitor.h"
#include "monitorlib/monitorerrors.h"
#include "tcpline.h"

BackendChoice TcpPlugin::makeBackend(
    const std::optional<std::string> &argument, const std::string &setting) const
{
    // Has to come first, since *argument is dereferenced below.
    if (!argument || argument->empty())
        return refusedBackend(kMonitorBadSetting, setting + ": nothing after \"tcp:\"");
    std::string error;
    // "[::1]:4001" gives host ::1 and port 4001, and tcpAddressText() puts the brackets back;
    // "host:0" gives nothing and fills error, since ports start at 1.
    const std::optional<TcpAddress> address = parseTcpAddress(*argument, error);
    if (!address)
        return refusedBackend(kMonitorBadSetting, setting + ": " + error);
    // Nothing connects before discovery, so that its failures reach the debug log.
    return { std::make_unique<CsafeLineMonitor>(tcpAddressText(*address),
                 [address = *address] { return std::make_unique<TcpLine>(address); }),
        0, {}, {} };
}
