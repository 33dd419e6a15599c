// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Delivers SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl+C, the terminal closed) as a Qt signal
// on the thread that owns the object, so that the program can end as its own "Close" does. The
// signal handler only writes the signal's number into a pipe; a socket notifier reads it in the
// event loop, where anything may be done. One object at a time; it restores the previous handlers
// when destroyed.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // "SIGTERM", "SIGINT", "SIGHUP" or the number.
    static QString name(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *notifier = nullptr;
    struct sigaction previousTerm
    {
    };
    struct sigaction previousInt
    {
    };
    struct sigaction previousHup
    {
    };
};

#endif // TERMINATIONSIGNALS_H
