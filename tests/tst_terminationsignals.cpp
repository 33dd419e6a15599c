// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/terminationsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {
volatile std::sig_atomic_t earlierHandlerCalls = 0;

void earlierHandler(int)
{
    earlierHandlerCalls = earlierHandlerCalls + 1;
}
}

// SIGTERM, SIGINT and SIGHUP reach the event loop as a Qt signal, and only while the object lives.
class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalsArriveInTheEventLoop_data();
    void signalsArriveInTheEventLoop();
};

void TestTerminationSignals::signalsArriveInTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");

    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
}

void TestTerminationSignals::signalsArriveInTheEventLoop()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, name);

    // A handler that was there before: it must not run while the object lives, and must come
    // back afterwards.
    struct sigaction earlier
    {
    };
    earlier.sa_handler = earlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction original
    {
    };
    QCOMPARE(sigaction(signalNumber, &earlier, &original), 0);
    earlierHandlerCalls = 0;
    {
        TerminationSignals termination;
        QSignalSpy spy(&termination, &TerminationSignals::received);
        QCOMPARE(std::raise(signalNumber), 0);
        QCOMPARE(std::raise(signalNumber), 0);
        // The handler itself emits nothing: the event loop does.
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
        QCOMPARE(TerminationSignals::name(signalNumber), name);
        QCOMPARE(int(earlierHandlerCalls), 0);
    }
    QCOMPARE(std::raise(signalNumber), 0);
    QCOMPARE(int(earlierHandlerCalls), 1);
    sigaction(signalNumber, &original, nullptr);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
