// SPDX-License-Identifier: GPL-3.0-or-later
#include "paintcounter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

namespace {

// Counts paint events through an event filter on the watched object, and lets a caller run the
// event loop until that count passes a value it noted earlier.
constexpr int kPatienceMilliseconds = 5000;

} // namespace

PaintCounter::PaintCounter(QObject *watched, Callback beforePaint)
    : m_beforePaint(std::move(beforePaint))
{
    watched->installEventFilter(this);
}

bool PaintCounter::waitForPaint(int since) const
{
    const QDeadlineTimer patience(kPatienceMilliseconds);
    // A paint already counted ends the wait at once: with `since` 3 and a count of 4, no events
    // are processed.
    while (m_count <= since && !patience.hasExpired())
        QCoreApplication::processEvents();
    return m_count > since;
}

bool PaintCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        ++m_count;
        if (m_beforePaint)
            m_beforePaint();
    }
    return QObject::eventFilter(watched, event);
}
