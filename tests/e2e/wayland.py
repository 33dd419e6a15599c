#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays one challenge against the virtual erg through Powerhold's accessibility tree (AT-SPI),
# for a Wayland compositor that takes no synthetic input: types the weight, presses "Start!",
# checks that the start panel covers neither the statistics, the gauge nor the number, pushes
# the Virtual Erg's slider above the target, checks that a screen reader reads the power from
# the gauge and the number, has a screenshot taken, pulls the slider below the target and
# presses "Close" on the summary. Checks in the screenshot that nothing, the Virtual Erg
# included, covers the gauge, and that the Virtual Erg shows right of it with its slider filled
# to the power set.
#
# usage: wayland.py SCREENSHOT_COMMAND FOLDER
# SCREENSHOT_COMMAND runs (through the shell) with a picture's path after it and writes the
# picture there: FOLDER/wayland-panel.png with the start panel up, and
# FOLDER/wayland-challenge.png while the challenge is under way, in which the gauge must show
# whole.
import os
import subprocess
import sys
import time

import pyatspi

from atspitree import (announced, application, fail, find, power_heard, power_read, showing,
                       start_panel_clear, under_way, wait_for)


def pixels(picture):
    """Width, height and the RGB bytes of a picture, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", picture], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", picture, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def colour_box(data, width, height, colour, columns):
    """The bounding box of the pixels of one colour within a range of columns, and how many
    there are."""
    xs, ys, count = [], [], 0
    for y in range(height):
        row = data[3 * (width * y + columns[0]):3 * (width * y + columns[1])]
        start = row.find(colour)
        while start != -1:
            if start % 3 == 0:
                xs.append(columns[0] + start // 3)
                ys.append(y)
                count += 1
            start = row.find(colour, start + 1)
    if not count:
        return None, 0
    return (min(xs), min(ys), max(xs), max(ys)), count


def gauge_whole(picture):
    """The gauge's red, yellow and green bars, as the screenshot shows them, are whole
    rectangles of one width with the gauge's dark frame right of them: nothing lies over them.
    The red bar places the gauge (the number, also green, stands far to its right)."""
    width, height, data = pixels(picture)
    red, _ = colour_box(data, width, height, b"\xff\x00\x00", (0, width))
    if red is None:
        fail("the screenshot shows no red bar: %s" % picture)
    columns = (red[0], min(width, red[2] + 1 + (red[2] - red[0]) // 4))
    boxes = {}
    for name, colour in (("red", b"\xff\x00\x00"), ("yellow", b"\xff\xff\x00"),
                         ("green", b"\x00\xff\x00")):
        box, count = colour_box(data, width, height, colour, columns)
        if box is None:
            fail("the screenshot shows no %s bar: %s" % (name, picture))
        if count != (box[2] - box[0] + 1) * (box[3] - box[1] + 1):
            fail("something covers the gauge's %s bar %s: %s" % (name, box, picture))
        right = 3 * (width * box[1] + box[2] + 1)
        if max(data[right:right + 3]) > 0x60:
            fail("something covers the gauge's frame right of the %s bar: %s" % (name, picture))
        boxes[name] = box
    if len({(box[0], box[2]) for box in boxes.values()}) != 1:
        fail("the gauge's bars differ in width, something covers part of them: %s" % boxes)
    print("gauge bars whole in the screenshot: %s" % boxes)
    return red[2]


def erg_slider_filled(picture, gauge_right):
    """Right of the gauge, the Virtual Erg's slider shows the power it was set to: a filled
    groove in the style's blue, not the empty one it had at the start."""
    width, height, data = pixels(picture)
    blue = 0
    for y in range(height):
        for x in range(gauge_right + 1, width):
            r, g, b = data[3 * (width * y + x):3 * (width * y + x) + 3]
            if b > 180 and r < 120 and b - g > 40:
                blue += 1
    print("Virtual Erg slider: %d filled pixels right of the gauge" % blue)
    if blue < 100:
        fail("the Virtual Erg's slider does not show its power right of the gauge: %s" % picture)


def shoot(name):
    picture = os.path.join(sys.argv[2], "wayland-%s.png" % name)
    subprocess.run("%s '%s'" % (sys.argv[1], picture), shell=True, check=True)
    return picture


def main():
    app = wait_for("Powerhold on the accessibility bus", application)
    weight = wait_for("weight field", lambda: find(app, "text", "lbs."))
    weight.queryEditableText().setTextContents("150")
    start = wait_for("enabled Start! button", lambda: (lambda b: b if b and b.getState().contains(
        pyatspi.STATE_ENABLED) else None)(find(app, "push button", "Start!")))
    start.queryAction().doAction(0)
    time.sleep(1)  # the window's final size
    start_panel_clear(app)
    shoot("panel")

    slider = wait_for("Virtual Erg slider", lambda: (lambda s: s if s and showing(s) else None)(
        find(app, "slider")))
    value = slider.queryValue()
    heard = announced(lambda: setattr(value, "currentValue", 30))  # 120 W; the target is 80 W
    wait_for("the challenge under way", lambda: under_way(app))
    time.sleep(1)  # a frame or two for the slider's new place
    power_read(app, 120)
    power_heard(heard, 120)
    picture = shoot("challenge")
    erg_slider_filled(picture, gauge_whole(picture))

    slider.queryValue().currentValue = 5  # 20 W: the challenge ends
    close = wait_for("summary with its Close button", lambda: (
        lambda b: b if b and showing(b) else None)(find(app, "push button", "Close")))
    close.queryAction().doAction(0)


main()
