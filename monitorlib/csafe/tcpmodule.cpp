// SPDX-License-Identifier: GPL-3.0-or-later
// The TCP module: monitors behind a serial server on the network, with Qt Network behind them.
#include "csafelinemonitor.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitormodule.h"
#include "tcpline.h"

namespace {

BackendChoice makeTcp(const std::optional<std::string> &argument, const std::string &setting)
{
    if (!argument || argument->empty())
        return refusedBackend(kMonitorBadSetting, setting + ": nothing after \"tcp:\"");
    std::string error;
    const std::optional<TcpAddress> address = parseTcpAddress(*argument, error);
    if (!address)
        return refusedBackend(kMonitorBadSetting, setting + ": " + error);
    // Nothing connects before discovery, so that its failures reach the debug log.
    return { std::make_unique<CsafeLineMonitor>(tcpAddressText(*address),
                 [address = *address] { return std::make_unique<TcpLine>(address); }),
        0, {}, {} };
}

constexpr MonitorModuleTable kTcpModule { POWERHOLD_MODULE_VERSION, makeTcp, nullptr };

} // namespace

extern "C" const MonitorModuleTable *powerhold_monitor_module()
{
    return &kTcpModule;
}
