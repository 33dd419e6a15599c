// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MOCKCALLS_H
#define MOCKCALLS_H

class QDBusMessage;

// How many calls a reply to python3-dbusmock's GetMethodCalls lists; -1 when the reply is an
// error or carries no list.
int mockCallCount(const QDBusMessage &reply);

#endif // MOCKCALLS_H
