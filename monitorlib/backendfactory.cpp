// SPDX-License-Identifier: GPL-3.0-or-later
#include "backendfactory.h"

#include "monitorerrors.h"
#include "monitorlib/sim/nomonitor.h"
#include "monitorlib/sim/recordedsession.h"
#include "monitorlib/sim/replaymonitor.h"
#include "monitorlib/sim/simulatedmonitor.h"
#include "monitorlib/sim/virtualmonitor.h"
#include "monitormodules.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace {

// argument is what follows "PREFIX:", or nothing when the setting is the bare prefix; setting
// names the whole setting in messages.
using BackendMaker
    = BackendChoice (*)(const std::optional<std::string> &argument, const std::string &setting);

BackendChoice makeSimulated(const std::optional<std::string> &argument, const std::string &setting)
{
    if (!argument)
        return { std::make_unique<SimulatedMonitor>(RowingSession::builtIn()), 0, {}, {} };
    if (argument->empty())
        return refusedBackend(
            kMonitorBadSetting, setting + ": no session file named after \"sim:\"");
    std::string error;
    std::optional<RowingSession> session = RowingSession::load(*argument, error);
    if (!session)
        return refusedBackend(
            kMonitorBadSession, setting + ": session file " + *argument + ", " + error);
    return { std::make_unique<SimulatedMonitor>(std::move(*session)), 0, {}, {} };
}

BackendChoice makeNone(const std::optional<std::string> &argument, const std::string &setting)
{
    if (argument)
        return refusedBackend(kMonitorBadSetting, setting + ": \"none\" takes no argument");
    return { std::make_unique<NoMonitor>(), 0, {}, {} };
}

// The backend of a module's form, made by the module, which is opened now when it was not before.
BackendChoice makeInModule(
    const char *module, const std::optional<std::string> &argument, const std::string &setting)
{
    std::string error;
    const MonitorModuleTable *table = openMonitorModule(monitorModuleFolder(), module, error);
    if (!table)
        return refusedBackend(kMonitorModuleMissing, setting + ": " + error);
    return table->make(argument, setting);
}

// A monitor attached by USB when there is one, the simulated rower otherwise: what a rower who
// starts the program from the desktop's menu expects, with nothing to set.
BackendChoice makeAuto(const std::optional<std::string> &argument, const std::string &setting)
{
    if (argument)
        return refusedBackend(kMonitorBadSetting, setting + ": \"auto\" takes no argument");
    std::string error;
    const MonitorModuleTable *usb = openMonitorModule(monitorModuleFolder(), "usb", error);
    if (!usb) {
        BackendChoice choice = makeSimulated(std::nullopt, setting);
        choice.detail = error + ", so the simulated rower";
        return choice;
    }
    const std::vector<std::string> nodes = usb->attachedMonitors();
    if (nodes.empty()) {
        BackendChoice choice = makeSimulated(std::nullopt, setting);
        choice.detail = "no monitor on USB, so the simulated rower";
        return choice;
    }
    std::string detail = "the monitor on USB at " + nodes.front();
    // Said here, at start, because without a debug log nothing else would tell the rower.
    if (::access(nodes.front().c_str(), R_OK | W_OK) != 0)
        detail += ", which this user may not open yet (" + std::string(std::strerror(errno))
            + "): the README says how to allow it";
    BackendChoice choice = usb->make(std::nullopt, setting);
    choice.detail = std::move(detail);
    return choice;
}

BackendChoice makeVirtual(const std::optional<std::string> &argument, const std::string &setting)
{
    if (argument)
        return refusedBackend(kMonitorBadSetting, setting + ": \"virtual\" takes no argument");
    return { std::make_unique<VirtualMonitor>(), 0, {}, {} };
}

BackendChoice makeReplay(const std::optional<std::string> &argument, const std::string &setting)
{
    if (!argument || argument->empty())
        return refusedBackend(
            kMonitorBadSetting, setting + ": no debug log named after \"replay:\"");
    const std::string refusal = setting + ": debug log " + *argument + ", ";
    std::ifstream file(*argument, std::ios::binary);
    if (!file)
        return refusedBackend(kMonitorBadRecording, refusal + "cannot read the file");
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    std::optional<RecordedSession> session = parseRecordedSession(text.str(), error);
    if (!session)
        return refusedBackend(kMonitorBadRecording, refusal + error);
    std::string notice;
    if (session->cutAtLine != 0)
        notice = refusal + "line " + std::to_string(session->cutAtLine)
            + ": the last row is cut short; the replay stops before it, after "
            + std::to_string(session->polls.size()) + " polls";
    return { std::make_unique<ReplayMonitor>(std::move(*session)), 0, {}, {}, std::move(notice) };
}

// A form whose backend is made here, or by the module of that name where make is null.
struct BackendForm
{
    std::string_view prefix;
    BackendMaker make;
    const char *module = nullptr;
};

// A new kind of monitor is one more line here.
constexpr BackendForm kForms[] = {
    { "auto", makeAuto },
    { "sim", makeSimulated },
    { "none", makeNone },
    { "usb", nullptr, "usb" },
    { "serial", nullptr, "serial" },
    { "tcp", nullptr, "tcp" },
    { "replay", makeReplay },
    { "ble", nullptr, "ble" },
    { "virtual", makeVirtual },
};

constexpr const char *kAcceptedForms
    = "auto (a monitor on USB, else the simulated rower), sim (the built-in session), sim:FILE (a "
      "session file of \"seconds,watts\" lines), none (no "
      "monitor), usb (a monitor on USB), usb:NODE (the one on a hidraw node), serial:DEVICE (a "
      "monitor on a serial port), tcp:HOST:PORT (one behind a serial server on the network), "
      "replay:FILE (a session recorded in a debug log), ble, ble:ADDRESS (a Bluetooth rower) or "
      "virtual (a virtual erg steered by hand)";

} // namespace

BackendChoice chooseMonitorBackend(const char *setting, const std::string &name)
{
    const std::string value = setting ? setting : "";
    const std::size_t colon = value.find(':');
    const std::string prefix = value.substr(0, colon);
    std::optional<std::string> argument;
    if (colon != std::string::npos)
        argument = value.substr(colon + 1);
    for (const BackendForm &form : kForms) {
        if (form.prefix == prefix)
            return form.make ? form.make(argument, name)
                             : makeInModule(form.module, argument, name);
    }
    return refusedBackend(kMonitorBadSetting, name + " is not accepted; use " + kAcceptedForms);
}
