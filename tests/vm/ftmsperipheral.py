# SPDX-License-Identifier: GPL-3.0-or-later
'''A Bluetooth LE rower on a real bluetoothd, for the test guest: on one adapter, registers through
BlueZ's D-Bus API a GATT application (the Fitness Machine Service with Rower Data and, unless
--anonymous, Device Information with its strings) and an advertisement of the Fitness Machine
Service, then notifies Rower Data at a steady rate, at the power written in a file (read before
each one), as tests/ble/notifier.py does on the mock BlueZ. Prints "ready ADDRESS" once both are
registered; each notification sent goes to the log as "SECONDS_OF_DAY METRES_ROWED WATTS".

usage: ftmsperipheral.py ADAPTER NAME RATE_HZ WATTS_FILE LOG [--anonymous]
'''

import os
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'ble'))
from notifier import rower_data, seconds_of_day, speed_at  # noqa: E402 pylint: disable=C0413

BLUEZ = 'org.bluez'
PROPERTIES = 'org.freedesktop.DBus.Properties'
OBJECT_MANAGER = 'org.freedesktop.DBus.ObjectManager'
SERVICE_IFACE = 'org.bluez.GattService1'
CHARACTERISTIC_IFACE = 'org.bluez.GattCharacteristic1'
ADVERTISEMENT_IFACE = 'org.bluez.LEAdvertisement1'
APP_PATH = '/org/powerhold/rower'
IDENTITY = {'2a29': 'Powerhold Tests', '2a24': 'Guest Rower', '2a25': 'VM-0001',
            '2a27': 'rev V', '2a26': '2.0.1'}


def uuid(short):
    return f'0000{short}-0000-1000-8000-00805f9b34fb'


class Service(dbus.service.Object):
    def __init__(self, bus, index, short_uuid):
        self.path = f'{APP_PATH}/service{index}'
        self.uuid = uuid(short_uuid)
        self.characteristics = []
        super().__init__(bus, self.path)

    def properties(self):
        return {SERVICE_IFACE: {
            'UUID': self.uuid, 'Primary': True,
            'Characteristics': dbus.Array([c.path for c in self.characteristics], signature='o')}}

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):  # pylint: disable=invalid-name
        return self.properties()[interface]


class Characteristic(dbus.service.Object):
    def __init__(self, bus, service, index, short_uuid, flags, value=b''):
        self.path = f'{service.path}/char{index}'
        self.service = service
        self.uuid = uuid(short_uuid)
        self.flags = flags
        self.value = list(value)
        self.notifying = False
        service.characteristics.append(self)
        super().__init__(bus, self.path)

    def properties(self):
        return {CHARACTERISTIC_IFACE: {
            'Service': dbus.ObjectPath(self.service.path), 'UUID': self.uuid,
            'Flags': dbus.Array(self.flags, signature='s')}}

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):  # pylint: disable=invalid-name
        return self.properties()[interface]

    @dbus.service.method(CHARACTERISTIC_IFACE, in_signature='a{sv}', out_signature='ay')
    def ReadValue(self, _options):  # pylint: disable=invalid-name
        return dbus.Array(self.value, signature='y')

    @dbus.service.method(CHARACTERISTIC_IFACE)
    def StartNotify(self):  # pylint: disable=invalid-name
        self.notifying = True

    @dbus.service.method(CHARACTERISTIC_IFACE)
    def StopNotify(self):  # pylint: disable=invalid-name
        self.notifying = False

    @dbus.service.signal(PROPERTIES, signature='sa{sv}as')
    def PropertiesChanged(self, interface, changed, invalidated):  # pylint: disable=invalid-name
        pass

    def notify(self, value):
        self.value = value
        if self.notifying:
            self.PropertiesChanged(CHARACTERISTIC_IFACE,
                                   {'Value': dbus.Array(value, signature='y')}, [])


class Application(dbus.service.Object):
    def __init__(self, bus, services):
        self.services = services
        super().__init__(bus, APP_PATH)

    @dbus.service.method(OBJECT_MANAGER, out_signature='a{oa{sa{sv}}}')
    def GetManagedObjects(self):  # pylint: disable=invalid-name
        objects = {}
        for service in self.services:
            objects[dbus.ObjectPath(service.path)] = service.properties()
            for characteristic in service.characteristics:
                objects[dbus.ObjectPath(characteristic.path)] = characteristic.properties()
        return objects


class Advertisement(dbus.service.Object):
    def __init__(self, bus, name):
        self.path = f'{APP_PATH}/advertisement'
        self.name = name
        super().__init__(bus, self.path)

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, _interface):  # pylint: disable=invalid-name
        # Available, and a rower (bit 4 of the machine type), as the service's data says.
        return {'Type': 'peripheral', 'LocalName': self.name,
                'ServiceUUIDs': dbus.Array([uuid('1826')], signature='s'),
                'ServiceData': dbus.Dictionary(
                    {uuid('1826'): dbus.Array([0x01, 0x10, 0x00], signature='y')},
                    signature='sv')}

    @dbus.service.method(ADVERTISEMENT_IFACE)
    def Release(self):  # pylint: disable=invalid-name
        pass


def main():
    adapter, name, rate, watts_file, log_file = sys.argv[1:6]
    anonymous = '--anonymous' in sys.argv[6:]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    adapter_path = f'/org/bluez/{adapter}'
    adapter_object = bus.get_object(BLUEZ, adapter_path)
    adapter_properties = dbus.Interface(adapter_object, PROPERTIES)
    adapter_properties.Set('org.bluez.Adapter1', 'Powered', dbus.Boolean(True))
    address = adapter_properties.Get('org.bluez.Adapter1', 'Address')

    fitness = Service(bus, 0, '1826')
    data = Characteristic(bus, fitness, 0, '2ad1', ['notify'])
    # Rower supported (bit 4 of the machine features' second octet is left clear: no extras).
    Characteristic(bus, fitness, 1, '2acc', ['read'], bytes(8))
    services = [fitness]
    if not anonymous:
        information = Service(bus, 1, '180a')
        for index, (short_uuid, text) in enumerate(IDENTITY.items()):
            Characteristic(bus, information, index, short_uuid, ['read'], text.encode())
        services.append(information)
    application = Application(bus, services)
    advertisement = Advertisement(bus, name)

    loop = GLib.MainLoop()
    failures = []

    def failed(error):
        failures.append(str(error))
        loop.quit()

    registered = []

    def done():
        registered.append(True)
        if len(registered) == 2:
            print(f'ready {address}', flush=True)

    dbus.Interface(adapter_object, 'org.bluez.GattManager1').RegisterApplication(
        application, {}, reply_handler=done, error_handler=failed)
    dbus.Interface(adapter_object, 'org.bluez.LEAdvertisingManager1').RegisterAdvertisement(
        advertisement.path, {}, reply_handler=done, error_handler=failed)

    period = 1 / float(rate)
    state = {'metres': 0.0}
    log = open(log_file, 'a', encoding='ascii')  # pylint: disable=consider-using-with

    def send():
        with open(watts_file, encoding='ascii') as source:
            watts = int(source.read().strip() or 0)
        speed = speed_at(watts)
        state['metres'] += speed * period
        strokes = int(state['metres'] / 10)
        data.notify(rower_data(state['metres'], strokes, speed, watts))
        log.write(f'{seconds_of_day():.3f} {state["metres"]:.3f} {watts}\n')
        log.flush()
        return True

    GLib.timeout_add(int(period * 1000), send)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    if failures:
        print('ftmsperipheral.py: ' + '; '.join(failures), file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    main()
