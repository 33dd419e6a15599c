// SPDX-License-Identifier: GPL-3.0-or-later
#include "backendfactory.h"

#include "monitorerrors.h"
#include "monitorlib/csafe/csafelinemonitor.h"
#include "monitorlib/csafe/serialline.h"
#include "monitorlib/sim/nomonitor.h"
#include "monitorlib/sim/recordedsession.h"
#include "monitorlib/sim/replaymonitor.h"
#include "monitorlib/sim/simulatedmonitor.h"
#include "monitorlib/sim/virtualmonitor.h"
#include "monitorlib/usb/usbmonitor.h"
#include "monitorplugins.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A missing argument and an empty one mean different things to the makers. "sim" arrives as
// nullopt and gets the built-in session, while "sim:" arrives as an empty string and is refused.
BackendChoice makeSimulated(const std::optional<std::string> &argument, const std::string &setting)
{
    if (!argument)
        return { std::make_unique<SimulatedMonitor>(RowingSession::builtIn()), 0, {}, {} };
    if (argument->empty())
        return refusedBackend(
            kMonitorBadSetting, setting + ": no session file named after \"sim:\"");
    std::string error;
    // The session file is read while the setting is being chosen, so a bad file ends in a refusal
    // whose message closes with the reason that load() left in error.
    std::optional<RowingSession> session = RowingSession::load(*argument, error);
    if (!session)
        return refusedBackend(
            kMonitorBadSession, setting + ": session file " + *argument + ", " + error);
    return { std::make_unique<SimulatedMonitor>(std::move(*session)), 0, {}, {} };
}

BackendChoice makeNone(const std::optional<std::string> &argument, const std::string &setting)
{
    // Tests whether an argument is present, not what it holds, so "none:" with nothing after the
    // colon is refused too.
    if (argument)
        return refusedBackend(kMonitorBadSetting, setting + ": \"none\" takes no argument");
    return { std::make_unique<NoMonitor>(), 0, {}, {} };
}

BackendChoice makeUsb(const std::optional<std::string> &argument, const std::string &setting)
{
    // Only an empty argument is refused. A missing one is passed on as nullopt, which leaves the
    // choice of node to UsbMonitor.
    if (argument && argument->empty())
        return refusedBackend(
            kMonitorBadSetting, setting + ": no hidraw node named after \"usb:\"");
    // Nothing is opened before discovery, so that its failures reach the debug log.
    return { std::make_unique<UsbMonitor>(argument), 0, {}, {} };
}

BackendChoice makeSerial(const std::optional<std::string> &argument, const std::string &setting)
{
    if (!argument || argument->empty())
        return refusedBackend(
            kMonitorBadSetting, setting + ": no serial device named after \"serial:\"");
    // The device is opened only by discovery, so that its failures reach the debug log.
    const std::string device = *argument;
    // The lambda captures its own copy of the device name because it runs at discovery, when the
    // string that argument refers to may be gone.
    return { std::make_unique<CsafeLineMonitor>(
                 device, [device] { return std::make_unique<SerialLine>(device); }),
        0, {}, {} };
}

// Qt Network and Qt Bluetooth are loaded with their plugins, only when the setting asks for them.
BackendChoice makeTcp(const std::optional<std::string> &argument, const std::string &setting)
{
    // The argument is passed on as it came, missing or empty included; nothing about it is checked
    // here.
    return makeBackendWithPlugin("tcp", argument, setting);
}

BackendChoice makeBle(const std::optional<std::string> &argument, const std::string &setting)
{
    return makeBackendWithPlugin("ble", argument, setting);
}

// A monitor attached by USB when there is one, the simulated rower otherwise: what a rower who
// starts the program from the desktop's menu expects, with nothing to set.
BackendChoice makeAuto(const std::optional<std::string> &argument, const std::string &setting)
{
    if (argument)
        return refusedBackend(kMonitorBadSetting, setting + ": \"auto\" takes no argument");
    const std::vector<std::string> nodes = UsbMonitor::attachedMonitors();
    if (nodes.empty()) {
        BackendChoice choice = makeSimulated(std::nullopt, setting);
        choice.detail = "no monitor on USB, so the simulated rower";
        return choice;
    }
    // The node goes into the description and the access check only. The backend is made with
    // nullopt, just as for a bare "usb".
    std::string detail = "the monitor on USB at " + nodes.front();
    // Said here, at start, because without a debug log nothing else would tell the rower.
    if (::access(nodes.front().c_str(), R_OK | W_OK) != 0)
        detail += ", which this user may not open yet (" + std::string(std::strerror(errno))
            + "): the README says how to allow it";
    BackendChoice choice = makeUsb(std::nullopt, setting);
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
    // A cutAtLine of 0 means the recording is whole. A cut one is still played, so the remark
    // travels as a notice beside a valid backend, not as a refusal. It has to be built before the
    // session is moved into the monitor below, because it reads the number of polls.
    if (session->cutAtLine != 0)
        notice = refusal + "line " + std::to_string(session->cutAtLine)
            + ": the last row is cut short; the replay stops before it, after "
            + std::to_string(session->polls.size()) + " polls";
    return { std::make_unique<ReplayMonitor>(std::move(*session)), 0, {}, {}, std::move(notice) };
}

std::string prefixOf(const std::string &form)
{
    // Without a colon find() gives npos, and substr() then returns the whole text: "none" stays
    // "none", while "tcp:HOST:PORT" becomes "tcp".
    return form.substr(0, form.find(':'));
}

// "auto, sim, ... or virtual".
std::string formList()
{
    std::string list;
    const std::vector<MonitorForm> &forms = monitorForms();
    // The separator goes in front of each form: nothing before the first, " or " before the last,
    // ", " before the others. With three forms a, b and c this gives "a, b or c".
    for (std::size_t i = 0; i < forms.size(); ++i)
        list += (i == 0 ? "" : i + 1 == forms.size() ? " or " : ", ") + std::string(forms[i].form);
    return list;
}

} // namespace

BackendChoice refusedBackend(uint16_t error, std::string message)
{
    // The null backend is what marks a refusal for callers such as lookForMonitorOnUsb(), which
    // test the pointer and not the error code.
    return { nullptr, error, std::move(message), {} };
}

const std::vector<MonitorForm> &monitorForms()
{
    // A new kind of monitor is one more line here.
    static const std::vector<MonitorForm> forms {
        { "auto",
            "a monitor on USB when one is attached, else the simulated rower while the program "
            "keeps looking for a monitor on USB every 3.5 s and for a Bluetooth LE rower; the "
            "first one found takes over before the next challenge",
            makeAuto },
        { "sim", "the simulated rower rowing a built-in session", makeSimulated },
        { "sim:FILE", "the simulated rower following a session file of \"seconds,watts\" lines",
            makeSimulated },
        { "none", "no monitor", makeNone },
        { "usb", "the first monitor on USB", makeUsb },
        { "usb:NODE", "the monitor on one hidraw node, such as usb:/dev/hidraw0", makeUsb },
        { "serial:DEVICE", "a monitor on a serial port, such as serial:/dev/ttyUSB0", makeSerial },
        { "tcp:HOST:PORT",
            "a monitor's serial line behind a serial server on the network, such as "
            "tcp:192.168.1.20:4001",
            makeTcp },
        { "replay:FILE", "a session recorded in a debug log, played back", makeReplay },
        { "ble",
            "the Bluetooth LE rower with the strongest signal among those that offer Rower Data",
            makeBle },
        { "ble:ADDRESS", "the Bluetooth LE rower with that address, such as ble:C0:FF:EE:00:00:01",
            makeBle },
        { "virtual", "a virtual erg: a slider beside the window sets the power by hand",
            makeVirtual },
    };
    return forms;
}

BackendChoice chooseMonitorBackend(const char *setting, const std::string &name)
{
    // A std::string must not be made from a null pointer, so a null setting is replaced first.
    const std::string value = setting ? setting : "";
    // Only the first colon splits the setting, so an argument may hold more of them:
    // "tcp:HOST:4001" gives the prefix "tcp" and the argument "HOST:4001".
    const std::size_t colon = value.find(':');
    const std::string prefix = value.substr(0, colon);
    std::optional<std::string> argument;
    if (colon != std::string::npos)
        argument = value.substr(colon + 1);
    // The first form with an equal prefix decides, even when its maker then refuses. "usb:NODE"
    // therefore matches the row of the bare "usb", which works because both rows name the same
    // maker. A second row with a known prefix but another maker would never be reached.
    for (const MonitorForm &form : monitorForms()) {
        if (prefixOf(form.form) == prefix)
            return form.make(argument, name);
    }
    return refusedBackend(kMonitorBadSetting,
        name + " is not accepted; use " + formList() + " (powerhold --help says what each is)");
}
