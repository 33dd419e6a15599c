# SPDX-License-Identifier: GPL-3.0-or-later
# What the end-to-end drivers that work through Powerhold's accessibility tree (AT-SPI) share:
# finding accessibles, waiting for them, and the checks on what a screen reader reads and on
# where the start panel stands.
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT_S = 20


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def find_where(root, matches):
    """The first accessible under root for which matches() holds, depth first."""
    for child in root:
        if child is None:
            continue
        if matches(child):
            return child
        found = find_where(child, matches)
        if found is not None:
            return found
    return None


def find(root, role, name=None):
    """The first accessible under root with this role (and name), depth first."""
    return find_where(root, lambda child: child.getRoleName() == role and (
        name is None or child.name == name))


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def wait_for(what, probe):
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the tree changes under us while windows come and go
            found = None
        if found:
            return found
        time.sleep(0.2)
    fail("no " + what + " within %d s" % TIMEOUT_S)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Powerhold":
            return app
    return None


def area(accessible):
    """Left, top, right and bottom (exclusive) of an accessible on the desktop."""
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.x + box.width, box.y + box.height


def meet(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def label_starting(app, text):
    return find_where(app, lambda child: child.getRoleName() == "label" and child.name.startswith(
        text) and showing(child))


def under_way(app):
    """The time rowed, once the challenge has run for two seconds or more."""
    label = label_starting(app, "Time Rowed: ")
    if label is None:
        return None
    time_rowed = label.name[len("Time Rowed: "):]
    if ":" not in time_rowed:
        return None
    minutes, seconds = time_rowed.split(":")
    return time_rowed if int(minutes) * 60 + int(seconds) >= 2 else None


def gauge(app):
    return find(app, "progress bar", "Power")


def number(app):
    return find_where(app, lambda child: child.getRoleName() == "label"
                      and child.description == "Current power in watts")


def start_panel_clear(app):
    """The start panel, shown, covers neither the statistics, the gauge nor the number, and
    stands in the window's bottom left corner. Returns the panel's area."""
    instructions = wait_for("start panel", lambda: label_starting(app, "Row as long as you can"))
    panel = area(instructions.parent)
    kept = {"gauge": gauge(app), "number": number(app)}
    for statistic in ("Time Rowed", "Meters Rowed", "Calories Burned"):
        kept[statistic] = label_starting(app, statistic)
    for name, accessible in kept.items():
        if accessible is None:
            fail("no %s in the accessibility tree" % name)
        if meet(panel, area(accessible)):
            fail("the start panel %s covers the %s %s" % (panel, name, area(accessible)))
    print("start panel %s clear of %s" % (panel, {k: area(v) for k, v in kept.items()}))
    return panel


def announced(action, seconds=3):
    """Runs action once the listeners are in place and returns, for a few seconds, what the
    program announces as a screen reader hears it: (role, name, what changed) of each value
    and name change."""
    heard = []
    kinds = ("object:property-change:accessible-value", "object:property-change:accessible-name")

    def listen(event):
        try:
            heard.append((event.source.getRoleName(), event.source.name,
                          event.type.split(":")[-1]))
        except Exception:  # a source gone meanwhile
            pass

    def act():
        action()
        return False

    def stop():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(listen, *kinds)
    GLib.timeout_add(1000, act)  # the program learns of the listeners first
    GLib.timeout_add(int(1000 * (1 + seconds)), stop)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listen, *kinds)
    return heard


def power_heard(heard, watts):
    """Among what was announced, the gauge's new value and the number's new name."""
    if ("progress bar", "Power", "accessible-value") not in heard:
        fail("no change of the gauge's value announced: %s" % heard[:20])
    if ("label", str(watts), "accessible-name") not in heard:
        fail("the number's change to %d was not announced: %s" % (watts, heard[:20]))
    print("announced: the gauge's value and the number's name \"%d\"" % watts)


def power_read(app, watts):
    """What a screen reader reads: the gauge's value and the number's name, both the power
    that the number shows."""
    meter = gauge(app)
    shown = number(app)
    if meter is None or shown is None:
        fail("the gauge or the number is missing from the accessibility tree")
    value = meter.queryValue()
    read = (value.currentValue, shown.name)
    if read != (watts, str(watts)):
        fail("a screen reader reads %s W on the gauge and \"%s\" on the number, not %d W"
             % (read + (watts,)))
    if (value.minimumValue, value.maximumValue) != (0, 400):
        fail("the gauge's scale reads %s to %s W" % (value.minimumValue, value.maximumValue))
    print("screen reader reads %d W on the gauge and \"%s\" on the number" % read)
