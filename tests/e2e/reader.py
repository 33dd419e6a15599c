#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# One step of reader.sh, through Powerhold's accessibility tree (AT-SPI) on an X display:
#   panel                    once the main window has its final place and size, the start panel
#                            stands inside it and covers neither the statistics, the gauge nor
#                            the number;
#   power PERCENT WATTS      sets the Virtual Erg's slider, waits until the challenge has run
#                            for two seconds, and checks that a screen reader reads WATTS from
#                            the gauge and from the number and heard both change;
#   slider PERCENT           sets the Virtual Erg's slider.
#
# usage: reader.py STEP [ARGUMENT...]
import sys
import time

import pyatspi

from atspitree import (announced, application, area, fail, find, find_where, label_starting,
                       power_heard, power_read, showing, start_panel_clear, under_way,
                       wait_for)


def main_window(app):
    return find_where(app, lambda child: child.getRoleName() == "dialog"
                      and child.name.startswith("T5 Powerhold") and showing(child))


def settled(app):
    """The main window's area, once it has stayed the same for a second."""
    window = wait_for("main window", lambda: main_window(app))
    last = area(window)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        time.sleep(1)
        now = area(window)
        if now == last:
            return now
        last = now
    fail("the main window keeps changing its place: %s" % (last,))


def set_slider(app, percent):
    slider = wait_for("Virtual Erg slider", lambda: (lambda s: s if s and showing(s) else None)(
        find(app, "slider", "V-Erg % Power")))
    slider.queryValue().currentValue = percent


def main():
    app = wait_for("Powerhold on the accessibility bus", application)
    step = sys.argv[1]
    if step == "panel":
        window = settled(app)
        panel = start_panel_clear(app)
        if not (window[0] <= panel[0] and window[1] <= panel[1] and panel[2] <= window[2]
                and panel[3] <= window[3]):
            fail("the start panel %s is not inside the main window %s" % (panel, window))
    elif step == "power":
        heard = announced(lambda: set_slider(app, int(sys.argv[2])))
        wait_for("the challenge under way", lambda: under_way(app))
        power_read(app, int(sys.argv[3]))
        power_heard(heard, int(sys.argv[3]))
    elif step == "slider":
        set_slider(app, int(sys.argv[2]))
    else:
        fail("no step " + step)


main()
