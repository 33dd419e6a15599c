# SPDX-License-Identifier: GPL-3.0-or-later
'''python-dbusmock template: the ScreenSaver service's Inhibit and UnInhibit

Inhibit(application, reason) answers with a cookie that UnInhibit takes to give the hold back.
An unknown cookie is refused.

Parameters (-p JSON): "path" of the object that offers the interface, "/org/freedesktop/ScreenSaver"
by default; some desktops offer only "/ScreenSaver".

The mock's Holds() lists the holds taken and not given back, each as "COOKIE APPLICATION REASON".
Its calls are logged on the object that offers the interface.
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def inhibit(_service, application, reason):
    main = mockobject.objects[MAIN_OBJ]
    # Not a count from 0 or 1: a cookie that the caller does not keep would not pass by luck.
    main.cookies += 7
    main.holds[main.cookies] = f'{main.cookies} {application} {reason}'
    return dbus.UInt32(main.cookies)


def uninhibit(_service, cookie):
    holds = mockobject.objects[MAIN_OBJ].holds
    if int(cookie) not in holds:
        raise dbus.exceptions.DBusException(f'No hold with cookie {cookie}',
                                            name='org.freedesktop.DBus.Error.InvalidArgs')
    del holds[int(cookie)]


def not_here(*_args):
    raise dbus.exceptions.DBusException('Not offered at this path',
                                        name='org.freedesktop.DBus.Error.UnknownMethod')


def load(mock, parameters):
    mock.cookies = 40
    mock.holds = {}
    methods = [('Inhibit', 'ss', 'u', inhibit), ('UnInhibit', 'u', '', uninhibit)]
    path = parameters.get('path', MAIN_OBJ)
    if path == MAIN_OBJ:
        mock.AddMethods(MAIN_IFACE, methods)
    else:
        mock.AddMethods(MAIN_IFACE, [(name, ins, outs, not_here) for name, ins, outs, _ in methods])
        mock.AddObject(path, MAIN_IFACE, {}, methods)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Holds(self):
    '''The holds taken and not given back'''
    return dbus.Array(self.holds.values(), signature='s')
