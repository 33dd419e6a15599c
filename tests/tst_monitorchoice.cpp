// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitorchoice.h"
#include "app/powerholddialog.h"
#include "logrows.h"
#include "monitorlib/monitorlibrary.h"
#include "startupanswers.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Which monitor the program uses, where that came from, and what the window and the log say.
class TestMonitorChoice : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    // Qt Test pairs a slot ending in _data with the slot of the same name without it: the first
    // fills a table, and the second then runs once for each row.
    void precedence_data();
    void precedence();
    void settingsFile_data();
    void settingsFile();
    void windowAndLogNameTheMonitor_data();
    void windowAndLogNameTheMonitor();
};

// Qt Test calls this slot after each data row, also after one that failed, so the monitor that a
// window row selects does not carry over to the row that follows.
void TestMonitorChoice::cleanup()
{
    selectMonitor(std::nullopt);
}

// The first three columns are the inputs, the last three what resolveMonitorChoice, monitorReason
// and monitorSettingName make of them. F is the name the test passes for the settings file, so it
// turns up in the rows where the setting wins.
void TestMonitorChoice::precedence_data()
{
    QTest::addColumn<QString>("commandLine"); // null: not given
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("name");

    // A default-constructed QString is null, unlike the "" in the rows below, which is empty but
    // not null. The two have to stay distinct for the table to cover both a source that is absent
    // and one that is present but blank.
    const QString none;
    QTest::newRow("nothing: the default") << none << none << none << "auto"
                                          << "the default"
                                          << "the default monitor auto";
    // Blank text counts as not given at each of the three levels, so the choice falls through to
    // auto just as with no source at all.
    QTest::newRow("all empty: the default") << ""
                                            << ""
                                            << ""
                                            << "auto"
                                            << "the default"
                                            << "the default monitor auto";
    QTest::newRow("the setting") << none << none << "none"
                                 << "none"
                                 << "from the settings file F"
                                 << "monitor=none in F";
    QTest::newRow("the variable over the setting") << none << "sim:a.txt"
                                                   << "none"
                                                   << "sim:a.txt"
                                                   << "from POWERHOLD_MONITOR"
                                                   << "POWERHOLD_MONITOR=sim:a.txt";
    // Blank is not a choice of its own: the variable is passed over and the setting's none is
    // used, with the reason naming the file and not the variable.
    QTest::newRow("an empty variable: the setting") << none << ""
                                                    << "none"
                                                    << "none"
                                                    << "from the settings file F"
                                                    << "monitor=none in F";
    QTest::newRow("the command line over both") << "serial:/dev/ttyS0"
                                                << "sim"
                                                << "none"
                                                << "serial:/dev/ttyS0"
                                                << "from --monitor"
                                                << "--monitor serial:/dev/ttyS0";
    // Passing over the blank command line leads to the next source in order, the variable, and not
    // straight to the setting: sim wins over none.
    QTest::newRow("an empty command line: the variable") << ""
                                                         << "sim"
                                                         << "none"
                                                         << "sim"
                                                         << "from POWERHOLD_MONITOR"
                                                         << "POWERHOLD_MONITOR=sim";
}

void TestMonitorChoice::precedence()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, environment);
    QFETCH(QString, setting);
    QFETCH(QString, spec);
    QFETCH(QString, reason);
    QFETCH(QString, name);

    // Turns a table cell into the optional that the resolver takes: null becomes nullopt, while ""
    // becomes an optional that holds an empty string.
    const auto given = [](const QString &value) {
        return value.isNull() ? std::nullopt : std::optional<QString>(value);
    };
    const MonitorChoice choice
        = resolveMonitorChoice(given(commandLine), given(environment), given(setting));
    QCOMPARE(choice.spec, spec);
    const QString file = QStringLiteral("F");
    QCOMPARE(monitorReason(choice, file), reason);
    QCOMPARE(monitorSettingName(choice, file), name);
}

void TestMonitorChoice::settingsFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("monitor"); // null: no value

    QTest::newRow("no key") << QByteArray("other=1\n") << QString();
    QTest::newRow("a plain line") << QByteArray("monitor=serial:/dev/ttyUSB0\n")
                                  << "serial:/dev/ttyUSB0";
    QTest::newRow("in [General]") << QByteArray("[General]\nmonitor=none\n") << "none";
    // QSettings reads an unquoted comma in an INI value as a list separator, so this value arrives
    // as the two strings sim:/tmp/a and b.txt. The path must still come back whole, comma
    // included.
    QTest::newRow("a comma") << QByteArray("monitor=sim:/tmp/a,b.txt\n") << "sim:/tmp/a,b.txt";
    // QSettings strips the quotes itself, so the expected path has the space but no quote marks.
    QTest::newRow("quoted") << QByteArray("monitor=\"sim:/tmp/my session.txt\"\n")
                            << "sim:/tmp/my session.txt";
    // Here the key is Window/monitor to QSettings, which is not the top-level monitor key, so no
    // value is expected.
    QTest::newRow("in another group") << QByteArray("[Window]\nmonitor=none\n") << QString();
}

void TestMonitorChoice::settingsFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, monitor);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Powerhold.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closing flushes the buffered bytes to disk, which must happen before QSettings reads the
    // same path.
    file.close();
    const QSettings settings(path, QSettings::IniFormat);
    const std::optional<QString> value = settingsFileMonitor(settings);
    QCOMPARE(value.has_value(), !monitor.isNull());
    // An absent optional may not be dereferenced. The comparison above has already settled that a
    // value is present exactly when the row expects one.
    if (value)
        QCOMPARE(*value, monitor);
}

void TestMonitorChoice::windowAndLogNameTheMonitor_data()
{
    QTest::addColumn<QString>("spec"); // @ stands for a session file
    // The enum travels through the table as an int and is cast back when the monitor is selected.
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows"); // rows the log holds in this order, @ as above

    const int variable = int(MonitorSource::Environment);
    const QString simulated = QStringLiteral("T5 Powerhold (simulated rower)");
    QTest::newRow("sim by default") << "sim" << int(MonitorSource::Default) << simulated
                                    << QStringList { "Monitor | sim (the default)" };
    // This machine has no monitor on USB.
    QTest::newRow("auto without a monitor on USB")
        << "auto" << int(MonitorSource::Default) << simulated
        << QStringList { "Monitor | auto (the default): no monitor on USB, so the simulated "
                         "rower" };
    QTest::newRow("sim:FILE from the command line")
        << "sim:@" << int(MonitorSource::CommandLine) << simulated
        << QStringList { "Monitor | sim:@ (from --monitor)" };
    QTest::newRow("none from the variable")
        << "none" << variable << "T5 Powerhold"
        << QStringList { "Monitor | none (from POWERHOLD_MONITOR)" };
    // A refused setting: the log names the file and the line, as standard error does.
    QTest::newRow("a bad session file")
        << "sim:@:bad" << variable << "T5 Powerhold"
        << QStringList { "T5Erg::Error (6): SESSION_ERR POWERHOLD_MONITOR=sim:@:bad: session file "
                         "@:bad, cannot read the file | &nbsp;",
               "Monitor | sim:@:bad (from POWERHOLD_MONITOR)" };
    QTest::newRow("a bad line")
        << "sim:@" << int(MonitorSource::SettingsFile) << "T5 Powerhold"
        << QStringList { "T5Erg::Error (6): SESSION_ERR monitor=sim:@ in F: session file @, line "
                         "2: expected \"seconds,watts\", found \"x\" | &nbsp;",
               "Monitor | sim:@ (from the settings file F)" };
}

void TestMonitorChoice::windowAndLogNameTheMonitor()
{
    QFETCH(QString, spec);
    QFETCH(int, source);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);

    QTemporaryDir dir;
    const QString session = dir.filePath(QStringLiteral("session.txt"));
    QFile file(session);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QTest::currentDataTag() == QByteArray("a bad line") ? "0,0\nx\n" : "0,100\n");
    file.close();
    // The temporary path differs from run to run, so it is put into the spec and the expected rows
    // alike, at each @ they hold.
    spec.replace(QLatin1Char('@'), session);
    for (QString &row : rows)
        row.replace(QLatin1Char('@'), session);

    // The monitor is selected before the window is built, since the title is checked as soon as
    // the constructor returns.
    selectMonitorChoice({ spec, MonitorSource(source) }, QStringLiteral("F"));
    const QString log = dir.filePath(QStringLiteral("debug.html"));
    // The last answer is the path from which the log is read back below.
    answerStartUpDialogs({ QStringLiteral("150"), QString(), log });
    {
        // The inner block destroys the window before the log is read, so no live window can still
        // be adding to it.
        PowerholdDialog window(nullptr, true);
        QCOMPARE(window.windowTitle(), title);
    }
    QList<LogRow> logRows;
    QString error;
    QVERIFY2(readLogRows(log, logRows, error), qPrintable(error));
    const QStringList texts = rowTexts(logRows);
    qsizetype at = 0;
    for (const QString &row : rows) {
        // Each search starts from the row matched last, which enforces the order yet lets other
        // log rows stand in between. A miss gives -1 and ends the test at the check below, so -1
        // is not used as a starting point.
        at = texts.indexOf(row, at);
        QVERIFY2(at >= 0, qPrintable(row + "\nnot in\n" + texts.join('\n')));
    }
}

// The window test needs a QApplication, which this macro creates when Qt Widgets is in use. The
// moc include after it is needed because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_MAIN(TestMonitorChoice)
#include "tst_monitorchoice.moc"
