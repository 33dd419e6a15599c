// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORLIBRARY_H
#define MONITORLIBRARY_H

#include "monitorbackend.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// For tests: puts backend behind the library's functions at once, ahead of the program's
// selection: tkcmdsetDDI_init keeps it and only asks it for its result. A null backend ends that:
// the library is uninitialised again and the next tkcmdsetDDI_init sets up the selection.
void installMonitorBackend(std::shared_ptr<MonitorBackend> backend);

class AutoMonitorSwitch;

// For tests of "auto": puts standIn behind the library's functions as installMonitorBackend
// does, standing in as the simulated rower does under "auto" until lateMonitors finds a monitor.
// The library starts the search.
void installStandInMonitor(
    std::shared_ptr<MonitorBackend> standIn, std::unique_ptr<AutoMonitorSwitch> lateMonitors);

// The monitor setting that the program chose, with how its messages name it ("--monitor sim:x",
// "POWERHOLD_MONITOR=sim:x") and why it is the one ("from --monitor", "the default").
struct MonitorSelection
{
    std::string setting;
    std::string name;
    std::string reason;
};

// The one way to tell the library which monitor to use: the next tkcmdsetDDI_init sets up this
// selection and says on standard error which monitor it set up and why. The library has no
// setting of its own: with nothing selected, tkcmdsetDDI_init refuses with NOT_INIT_ERR.
void selectMonitor(std::optional<MonitorSelection> selection);

// The setting of the selection that tkcmdsetDDI_init sets up; empty while none is selected.
std::string selectedMonitorSetting();

// What the last tkcmdsetDDI_init set up: the monitor in words ("sim (the default)"), whether its
// readings come from the simulated rower, and when it is the virtual erg, the hand on its power
// lever: it takes percent of the lever's full scale, from any thread.
struct MonitorInUse
{
    std::string description;
    bool simulated = false;
    std::function<void(int percent)> setVirtualErgPower;
};
MonitorInUse monitorInUse();

// Why the monitor cannot be used as the rower asked, each in one message for the window that
// says what to do: a setting refused, a monitor this user may not open, no Bluetooth adapter or
// one switched off. Each reason is handed out once, to the first call after it arose.
std::vector<std::string> takeRowerNotices();

// The first step of the program's way out: every wait of the library that may last (a
// host-name lookup, a connection being made) gives up within a few milliseconds, in whatever
// thread it runs, and fails. Then stop the threads that call the library, and shut it down.
void interruptMonitorLibrary();
// Lets go of the monitor and waits for every thread that the library started for it, so that
// none is left inside Qt when the program's statics go; a host-name lookup that the system still
// holds is left to finish alone, outside Qt. Call it once no other thread calls the library.
// Afterwards the library is uninitialised, as at start.
void shutDownMonitorLibrary();
// The monitor in words once it has chosen its device: monitorInUse's description and the device.
// Empty while the monitor has chosen none, or has had no choice to make.
std::string monitorChoice();
// Under "auto", while the simulated rower stands in because no monitor was on USB at start, the
// library keeps looking on a thread of its own, at the pace of discovery, for one there and for a
// Bluetooth rower, which it connects to in the background. True once it has found one that it
// has not switched to yet. Never waits for a look.
bool lateMonitorFound();

// Puts the monitor found behind the library's functions in place of the simulated rower, brought
// up and discovered as the first one was, says on standard error which monitor is now in use, as
// at start, and returns it; nothing when none was found. A discovery that fails keeps its reason
// for takeRowerNotices, as at start. The simulated rower must be idle: call it only while
// no command is under way (polling stopped).
std::optional<MonitorInUse> switchToLateMonitor();

#endif // MONITORLIBRARY_H
