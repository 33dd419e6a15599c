// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PAINTCOUNTER_H
#define PAINTCOUNTER_H

#include <QObject>

#include <functional>

// Counts the paint events that a widget receives, and runs an optional callback just before
// each: the benchmarks wait on it for a repaint to have happened, without touching the widget.
// It must not outlive the widget.
class PaintCounter : public QObject
{
public:
    using Callback = std::function<void()>;

    explicit PaintCounter(QObject *watched, Callback beforePaint = {});

    int count() const { return m_count; }

    // Processes events until the widget has been painted once more than `since`; false when it
    // was not within a few seconds.
    bool waitForPaint(int since) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_count = 0;
    Callback m_beforePaint;
};

#endif // PAINTCOUNTER_H
