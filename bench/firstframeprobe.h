// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FIRSTFRAMEPROBE_H
#define FIRSTFRAMEPROBE_H

#include <QObject>

// Watches a measured program for its first painted frame: once the first paint event has been
// handled and the frame is out, it prints "first-frame-ns N", the nanoseconds on the monotonic
// clock since the moment in POWERHOLD_BENCH_SPAWN_NS (when bench_program started the process).
// With POWERHOLD_BENCH_MODE=startup the process then ends at once.
class FirstFrameProbe : public QObject
{
public:
    // Watches the whole application; install it right after the application object is made.
    FirstFrameProbe();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();

    bool m_painted = false;
};

// What a measured program was started to do.
bool benchStartUpOnly();

#endif // FIRSTFRAMEPROBE_H
