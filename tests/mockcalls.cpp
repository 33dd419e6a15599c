// SPDX-License-Identifier: GPL-3.0-or-later
#include "mockcalls.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QVariant>

// Counts the elements of the D-Bus array in the reply's first argument by reading through it, as
// each extraction is what moves the cursor towards atEnd.
int mockCallCount(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    int count = 0;
    calls.beginArray();
    while (!calls.atEnd()) {
        QVariant ignored;
        calls >> ignored;
        ++count;
    }
    calls.endArray();
    return count;
}
