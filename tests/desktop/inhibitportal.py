# SPDX-License-Identifier: GPL-3.0-or-later
'''python-dbusmock template: the desktop portal's Inhibit interface

Inhibit(window, flags, options) answers with the path of a new request object, whose Close
gives the hold back, as the portal does. Closing a request twice is refused.

Parameters (-p JSON): "refuse": true makes Inhibit fail, as a portal does whose desktop offers
no way to inhibit.

The mock's Holds() lists the holds taken and not given back, each as "HANDLE FLAGS REASON".
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False
REQUEST_IFACE = 'org.freedesktop.portal.Request'


def inhibit(portal, _window, flags, options):
    if portal.refuse:
        raise dbus.exceptions.DBusException('Inhibiting is not offered here',
                                            name='org.freedesktop.portal.Error.NotAllowed')
    portal.requests += 1
    handle = f'{MAIN_OBJ}/request/mock/t{portal.requests}'
    portal.AddObject(handle, REQUEST_IFACE, {}, [('Close', '', '', close)])
    portal.holds[handle] = f'{handle} {int(flags)} {options.get("reason", "")}'
    return dbus.ObjectPath(handle)


def close(request):
    holds = mockobject.objects[MAIN_OBJ].holds
    if request.path not in holds:
        raise dbus.exceptions.DBusException('Already closed',
                                            name='org.freedesktop.portal.Error.NotFound')
    del holds[request.path]


def load(mock, parameters):
    mock.refuse = bool(parameters.get('refuse', False))
    mock.requests = 0
    mock.holds = {}
    mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 'o', inhibit)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Holds(self):
    '''The holds taken and not given back'''
    return dbus.Array(self.holds.values(), signature='s')
