# SPDX-License-Identifier: GPL-3.0-or-later
'''python-dbusmock template: BlueZ with one adapter and Bluetooth LE rowers

A rower advertises the Fitness Machine Service with its Rower Data characteristic and offers
Device Information. Its GATT objects are there from the start, as BlueZ shows them once a
device's services are resolved. Connect and Disconnect on the device set "Connected" and
"ServicesResolved" together. A notification is the Mock interface's UpdateProperties call on the
Rower Data characteristic, with a new "Value".

Parameters (-p JSON): "address" of the rower, and "identity", a map from the Device Information
characteristics' short UUIDs ("2a26" firmware, "2a27" hardware, "2a25" serial number, "2a28"
software, "2a24" model number, "2a29" manufacturer name) to their texts; one left out is
missing, and without any the rower offers no Device Information at all. Or "rowers", a list of
such rowers on the one adapter, each a map with "address" and "identity" as above, and
optionally "name" (advertised, "Test Rower" by default), "rssi" (dBm, -60 by default; null: none,
as for a device that BlueZ remembers from an earlier scan) and
"rowerData" (false: a fitness machine without Rower Data).
'''

import dbus

from dbusmock import mockobject
from dbusmock.templates import bluez5
# The mock's own methods (AddAdapter, AddDevice, ...) come with the template's names.
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 pylint: disable=wildcard-import

GATT_SERVICE_IFACE = 'org.bluez.GattService1'
GATT_CHARACTERISTIC_IFACE = 'org.bluez.GattCharacteristic1'
GATT_DESCRIPTOR_IFACE = 'org.bluez.GattDescriptor1'

DEFAULT_IDENTITY = {'2a26': '1.2.0', '2a27': 'rev B', '2a25': 'SN42'}
# Device Information characteristics and their handles.
INFORMATION_HANDLES = (('2a26', 0x21), ('2a27', 0x23), ('2a25', 0x25), ('2a28', 0x27),
                       ('2a24', 0x29), ('2a29', 0x2b))


def uuid(short):
    return f'0000{short}-0000-1000-8000-00805f9b34fb'


def connect(device):
    set_connected(device, True)


def disconnect(device):
    set_connected(device, False)


def set_connected(device, connected):
    device.UpdateProperties(bluez5.DEVICE_IFACE, {
        'Connected': dbus.Boolean(connected, variant_level=1),
        'ServicesResolved': dbus.Boolean(connected, variant_level=1),
    })


def add_service(mock, device_path, handle, short_uuid):
    path = f'{device_path}/service{handle:04x}'
    mock.AddObject(path, GATT_SERVICE_IFACE, {
        'UUID': dbus.String(uuid(short_uuid), variant_level=1),
        'Primary': dbus.Boolean(True, variant_level=1),
        'Device': dbus.ObjectPath(device_path, variant_level=1),
        'Includes': dbus.Array([], signature='o', variant_level=1),
    }, [])
    return path


def add_characteristic(mock, service_path, handle, short_uuid, flags, value):
    path = f'{service_path}/char{handle:04x}'
    mock.AddObject(path, GATT_CHARACTERISTIC_IFACE, {
        'UUID': dbus.String(uuid(short_uuid), variant_level=1),
        'Service': dbus.ObjectPath(service_path, variant_level=1),
        'Value': dbus.Array(value, signature='y', variant_level=1),
        'Notifying': dbus.Boolean(False, variant_level=1),
        'Flags': dbus.Array(flags, signature='s', variant_level=1),
    }, [
        ('ReadValue', 'a{sv}', 'ay',
         f"ret = self.props['{GATT_CHARACTERISTIC_IFACE}']['Value']"),
        ('WriteValue', 'aya{sv}', '', ''),
        ('StartNotify', '', '',
         f"self.UpdateProperties('{GATT_CHARACTERISTIC_IFACE}', "
         "{'Notifying': dbus.Boolean(True, variant_level=1)})"),
        ('StopNotify', '', '',
         f"self.UpdateProperties('{GATT_CHARACTERISTIC_IFACE}', "
         "{'Notifying': dbus.Boolean(False, variant_level=1)})"),
    ])
    return path


def add_configuration_descriptor(mock, characteristic_path, handle):
    mock.AddObject(f'{characteristic_path}/desc{handle:04x}', GATT_DESCRIPTOR_IFACE, {
        'UUID': dbus.String(uuid('2902'), variant_level=1),
        'Characteristic': dbus.ObjectPath(characteristic_path, variant_level=1),
        'Value': dbus.Array([0, 0], signature='y', variant_level=1),
    }, [
        ('ReadValue', 'a{sv}', 'ay', f"ret = self.props['{GATT_DESCRIPTOR_IFACE}']['Value']"),
        ('WriteValue', 'aya{sv}', '', ''),
    ])


def add_rower(mock, rower):
    address = rower.get('address', 'C0:FF:EE:00:00:01')
    identity = rower.get('identity', DEFAULT_IDENTITY)
    device_path = AddDevice(mock, 'hci0', address, rower.get('name', 'Test Rower'))  # noqa: F405
    device = mockobject.objects[device_path]
    # Advertised before any connection: the Fitness Machine Service, its data saying "available"
    # and machine type "rower" (bit 4), and Device Information.
    # A machine without Rower Data is an indoor bike that leaves its type out.
    rower_data = rower.get('rowerData', True)
    uuids = [uuid('1826')] + ([uuid('180a')] if identity else [])
    service_data = [0x01, 0x10, 0x00] if rower_data else [0x01]
    device.props[bluez5.DEVICE_IFACE].update({
        'UUIDs': dbus.Array(uuids, signature='s', variant_level=1),
        'ServiceData': dbus.Dictionary(
            {uuid('1826'): dbus.Array(service_data, signature='y', variant_level=1)},
            signature='sv', variant_level=1),
    })
    rssi = rower.get('rssi', -60)
    if rssi is None:
        del device.props[bluez5.DEVICE_IFACE]['RSSI']
    else:
        device.props[bluez5.DEVICE_IFACE]['RSSI'] = dbus.Int16(rssi, variant_level=1)
    device.AddMethods(bluez5.DEVICE_IFACE, [
        ('Connect', '', '', connect),
        ('Disconnect', '', '', disconnect),
    ])

    fitness = add_service(mock, device_path, 0x10, '1826')
    if rower_data:
        data = add_characteristic(mock, fitness, 0x11, '2ad1', ['notify'], [])
    else:
        add_characteristic(mock, fitness, 0x15, '2acc', ['read'], [0] * 8)  # machine features
        data = add_characteristic(mock, fitness, 0x11, '2ad2', ['notify'], [])  # indoor bike
    add_configuration_descriptor(mock, data, 0x13)

    if identity:
        information = add_service(mock, device_path, 0x20, '180a')
        for short_uuid, handle in INFORMATION_HANDLES:
            if short_uuid in identity:
                add_characteristic(mock, information, handle, short_uuid, ['read'],
                                   list(identity[short_uuid].encode()))


def load(mock, parameters):
    parameters = parameters or {}
    bluez5.load(mock, parameters)
    # The command line registers the main object only after loading its template, and the
    # convenience methods below look it up.
    mockobject.objects[mock.path] = mock

    AddAdapter(mock, 'hci0', 'test host')  # noqa: F405
    for rower in parameters.get('rowers', [parameters]):
        add_rower(mock, rower)
