# SPDX-License-Identifier: GPL-3.0-or-later
'''python-dbusmock template: BlueZ with one adapter and one Bluetooth LE rower

The rower advertises the Fitness Machine Service with its Rower Data characteristic and offers
Device Information. Its GATT objects are there from the start, as BlueZ shows them once a
device's services are resolved. Connect and Disconnect on the device set "Connected" and
"ServicesResolved" together. A notification is the Mock interface's UpdateProperties call on the
Rower Data characteristic, with a new "Value".

Parameters (-p JSON): "address" of the rower, and "identity", a map from the Device Information
characteristics' short UUIDs ("2a26", "2a27", "2a25") to their texts; one left out is missing.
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


def load(mock, parameters):
    parameters = parameters or {}
    bluez5.load(mock, parameters)
    # The command line registers the main object only after loading its template, and the
    # convenience methods below look it up.
    mockobject.objects[mock.path] = mock
    address = parameters.get('address', 'C0:FF:EE:00:00:01')
    identity = parameters.get('identity', DEFAULT_IDENTITY)

    AddAdapter(mock, 'hci0', 'test host')  # noqa: F405
    device_path = AddDevice(mock, 'hci0', address, 'Test Rower')  # noqa: F405
    device = mockobject.objects[device_path]
    # Advertised before any connection: the Fitness Machine Service, its data saying "available"
    # and machine type "rower" (bit 4), and Device Information.
    device.props[bluez5.DEVICE_IFACE].update({
        'UUIDs': dbus.Array([uuid('1826'), uuid('180a')], signature='s', variant_level=1),
        'ServiceData': dbus.Dictionary(
            {uuid('1826'): dbus.Array([0x01, 0x10, 0x00], signature='y', variant_level=1)},
            signature='sv', variant_level=1),
    })
    device.AddMethods(bluez5.DEVICE_IFACE, [
        ('Connect', '', '', connect),
        ('Disconnect', '', '', disconnect),
    ])

    fitness = add_service(mock, device_path, 0x10, '1826')
    rower_data = add_characteristic(mock, fitness, 0x11, '2ad1', ['notify'], [])
    add_configuration_descriptor(mock, rower_data, 0x13)

    information = add_service(mock, device_path, 0x20, '180a')
    for handle, short_uuid in ((0x21, '2a26'), (0x23, '2a27'), (0x25, '2a25')):
        if short_uuid in identity:
            add_characteristic(mock, information, handle, short_uuid, ['read'],
                               list(identity[short_uuid].encode()))
