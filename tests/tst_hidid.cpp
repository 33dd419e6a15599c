// SPDX-License-Identifier: GPL-3.0-or-later
// powerhold-hid-id as udev runs it, against HID devices on umockdev's test bed: this test runs
// with umockdev's preload library, and so does the program that it starts.
#include "usbtestbed.h"

#include <QProcess>
#include <QTest>

class TestHidId : public QObject
{
    Q_OBJECT

private slots:
    void marksOnlyRowingMonitors_data();
    void marksOnlyRowingMonitors();
};

void TestHidId::marksOnlyRowingMonitors_data()
{
    QTest::addColumn<QString>("argument"); // empty: none, the folder comes from DEVPATH
    QTest::addColumn<QString>("devpath");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");

    const QByteArray mark("ID_POWERHOLD_ROWING_MONITOR=1\n");
    QTest::newRow("monitor") << "/sys/class/hidraw/hidraw0"
                             << "" << mark << 0;
    QTest::newRow("monitor, from DEVPATH") << ""
                                           << "/class/hidraw/hidraw0" << mark << 0;
    QTest::newRow("keyboard beside it") << "/sys/class/hidraw/hidraw1"
                                        << "" << QByteArray() << 0;
    QTest::newRow("keyboard, from DEVPATH") << ""
                                            << "/class/hidraw/hidraw1" << QByteArray() << 0;
    QTest::newRow("monitor pulled out") << "/sys/class/hidraw/hidraw2"
                                        << "" << QByteArray() << 1;
    QTest::newRow("no device named") << ""
                                     << "" << QByteArray() << 2;
}

void TestHidId::marksOnlyRowingMonitors()
{
    QFETCH(QString, argument);
    QFETCH(QString, devpath);
    QFETCH(QByteArray, output);
    QFETCH(int, status);

    UsbTestbed testbed;
    testbed.addMonitor(0, RowingSession::builtIn(), {});
    testbed.addKeyboard(1);
    testbed.remove(testbed.addMonitor(2, RowingSession::builtIn(), {}));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DEVPATH"));
    if (!devpath.isEmpty())
        environment.insert(QStringLiteral("DEVPATH"), devpath);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(POWERHOLD_HID_ID),
        argument.isEmpty() ? QStringList() : QStringList { argument });
    QVERIFY2(program.waitForFinished(10000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.readAllStandardOutput(), output);
    QCOMPARE(program.exitCode(), status);
    // A failure says why on standard error; a plain answer says nothing there.
    QCOMPARE(program.readAllStandardError().isEmpty(), status == 0);
}

QTEST_GUILESS_MAIN(TestHidId)
#include "tst_hidid.moc"
