// SPDX-License-Identifier: GPL-3.0-or-later
#include "firstframeprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

qint64 monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

FirstFrameProbe::FirstFrameProbe()
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstFrameProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // The window's whole frame is painted and handed over within the event that sent this
        // paint; a zero timer fires once that event is done.
        QTimer::singleShot(0, this, [this] { report(); });
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrameProbe::report()
{
    QCoreApplication::instance()->removeEventFilter(this);
    const qint64 spawned = qgetenv("POWERHOLD_BENCH_SPAWN_NS").toLongLong();
    std::printf("first-frame-ns %lld\n", static_cast<long long>(monotonicNanoseconds() - spawned));
    std::fflush(stdout);
    if (benchStartUpOnly())
        std::_Exit(0);
}

bool benchStartUpOnly()
{
    return qgetenv("POWERHOLD_BENCH_MODE") == "startup";
}
