# SPDX-License-Identifier: GPL-3.0-or-later
'''Plays a rower on the mock BlueZ of ftmsrower.py: sends Rower Data notifications at a steady
rate, as a rower's own clock does, at the power written in a file (read before each one).

Each notification carries stroke rate and count, total distance, pace and power (flags 0x002C).
The rower covers 4 m a second at 150 W or more; below that, the speed that the usual rowing
relation gives (watts = 2.80 / (seconds per metre)^3). Distance goes out in whole metres, pace
in whole seconds per 500 m, as rowers send them. Each notification is written to the log as
"SECONDS_OF_DAY METRES_ROWED WATTS", the metres not rounded.

usage: notifier.py ADDRESS RATE_HZ WATTS_FILE LOG
'''

import datetime
import os
import sys
import time

import dbus

STEADY_WATTS = 150
STEADY_SPEED = 4.0  # metres a second
STROKE_RATE = 24  # strokes a minute


def speed_at(watts):
    if watts <= 0:
        return 0.0
    if watts >= STEADY_WATTS:
        return STEADY_SPEED
    return (watts / 2.80) ** (1 / 3)


def rower_data(metres, strokes, speed, watts):
    pace = round(500 / speed) if speed > 0 else 0xFFFF
    whole = int(metres)
    return [0x2c, 0x00, STROKE_RATE * 2, strokes & 0xff, strokes >> 8,
            whole & 0xff, (whole >> 8) & 0xff, whole >> 16,
            pace & 0xff, pace >> 8, watts & 0xff, (watts >> 8) & 0xff]


def seconds_of_day():
    now = datetime.datetime.now()
    return now.hour * 3600 + now.minute * 60 + now.second + now.microsecond / 1e6


def main():
    address, rate, watts_file, log_file = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
    path = '/org/bluez/hci0/dev_' + address.replace(':', '_') + '/service0010/char0011'
    bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
    mock = dbus.Interface(bus.get_object('org.bluez', path), 'org.freedesktop.DBus.Mock')
    period = 1 / rate
    metres = 0.0
    strokes = 0
    due = time.monotonic()
    with open(log_file, 'a', encoding='ascii') as log:
        while True:
            with open(watts_file, encoding='ascii') as source:
                watts = int(source.read().strip() or 0)
            speed = speed_at(watts)
            metres += speed * period
            strokes = int(metres / 10)
            value = dbus.Array(rower_data(metres, strokes, speed, watts), signature='y')
            try:
                mock.UpdateProperties('org.bluez.GattCharacteristic1', {'Value': value})
            except dbus.exceptions.DBusException:
                pass
            log.write(f'{seconds_of_day():.3f} {metres:.3f} {watts}\n')
            log.flush()
            due += period
            time.sleep(max(0.0, due - time.monotonic()))


if __name__ == '__main__':
    main()
