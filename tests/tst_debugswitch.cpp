// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/debugswitch.h"

#include <QTest>

// Feeds argument lists to debugSwitch() and compares its answer with the flag expected for each;
// scan_data() fills the table, and Qt Test runs scan() once per row.
class TestDebugSwitch : public QObject
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
};

void TestDebugSwitch::scan_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("debug");

    QTest::newRow("no arguments") << QStringList {} << false;
    QTest::newRow("-d") << QStringList { "-d" } << true;
    QTest::newRow("-D") << QStringList { "-D" } << true;
    QTest::newRow("-debug") << QStringList { "-debug" } << true;
    QTest::newRow("x -d") << QStringList { "x", "-d" } << true;
    QTest::newRow("--d") << QStringList { "--d" } << false;
    QTest::newRow("d without hyphen") << QStringList { "d" } << false;
    // A later option without the letter must not take back a switch already found.
    QTest::newRow("-d then -x stays on") << QStringList { "-d", "-x" } << true;
    QTest::newRow("-x then -d") << QStringList { "-x", "-d" } << true;
    QTest::newRow("lone hyphen") << QStringList { "-" } << false;
    QTest::newRow("-d then plain word") << QStringList { "-d", "file" } << true;
}

void TestDebugSwitch::scan()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, debug);
    // The rows leave out the program name, so it goes in front here; "no arguments" thus becomes a
    // list of one entry.
    arguments.prepend("powerhold");
    QCOMPARE(debugSwitch(arguments), debug);
}

QTEST_GUILESS_MAIN(TestDebugSwitch)
#include "tst_debugswitch.moc"
