// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/versionswitch.h"

#include <QTest>

#include <vector>

// Pins down which command lines versionSwitch() takes as a request for the version: one whose
// arguments after the program name include exactly --version, at any position. Each row of
// scan_data() supplies the arguments and the expected answer, and scan() turns them into an argv
// with a program name in front.
class TestVersionSwitch : public QObject
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void programNameIsNoArgument();
};

void TestVersionSwitch::scan_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("version");

    QTest::newRow("no arguments") << QStringList {} << false;
    QTest::newRow("--version") << QStringList { "--version" } << true;
    QTest::newRow("after -d") << QStringList { "-d", "--version" } << true;
    QTest::newRow("before a word") << QStringList { "--version", "x" } << true;
    // The near misses from here on show that the whole argument must match, case and both hyphens
    // included.
    QTest::newRow("-version") << QStringList { "-version" } << false;
    QTest::newRow("--versions") << QStringList { "--versions" } << false;
    QTest::newRow("--Version") << QStringList { "--Version" } << false;
    QTest::newRow("version without hyphens") << QStringList { "version" } << false;
    QTest::newRow("-d alone") << QStringList { "-d" } << false;
}

void TestVersionSwitch::scan()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, version);
    std::vector<QByteArray> bytes { QByteArray("powerhold") };
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    // These pointers lead into the byte arrays, which therefore have to outlive the call below.
    std::vector<const char *> argv;
    for (const QByteArray &argument : bytes)
        argv.push_back(argument.constData());
    QCOMPARE(versionSwitch(int(argv.size()), argv.data()), version);
}

void TestVersionSwitch::programNameIsNoArgument()
{
    // argv[0] alone, even spelled like the switch, must not count.
    const char *argv[] = { "--version" };
    QVERIFY(!versionSwitch(1, argv));
}

QTEST_GUILESS_MAIN(TestVersionSwitch)
#include "tst_versionswitch.moc"
