// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"
#include "app/displaycheck.h"
#include "app/version.h"
#include "monitorlib/backendfactory.h"
#include "monitorlib/monitorerrors.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Checks how the program reads its command line, judges the displays it could use, picks a monitor
// and reports trouble on standard error. The table-driven tests call the parsing and display
// functions directly with made-up arguments and environments, so they depend on no real desktop.
// The start-up tests go through runProgram, which launches the built executable with a changed
// environment and hands back exit code, standard output and filtered error lines for exact
// comparison. kMonitorForms ties the help text to the backend factory: one test takes its entries
// to both, another checks that nothing beyond them is listed or accepted.
constexpr int kProcessWaitMs = 10000;
// The length of silence that counts as quiet. It bounds one pass of the loop in runProgram, so a
// program that stays open costs at least this long per test row.
constexpr int kQuietMs = 500;

// Every form of the monitor setting, as --help shows it, with a setting of that form. The
// arguments name nothing that exists: the factory refuses them, if at all, only once it has
// taken the prefix.
const QList<QPair<QString, QByteArray>> kMonitorForms {
    { "auto", "auto" },
    { "sim", "sim" },
    { "sim:FILE", "sim:/nonexistent/session.txt" },
    { "none", "none" },
    { "usb", "usb" },
    { "usb:NODE", "usb:/dev/nonexistent-hidraw" },
    { "serial:DEVICE", "serial:/dev/nonexistent-tty" },
    { "tcp:HOST:PORT", "tcp:127.0.0.1:4001" },
    { "replay:FILE", "replay:/nonexistent/debug.html" },
    { "ble", "ble" },
    { "ble:ADDRESS", "ble:C0:FF:EE:00:00:01" },
    { "virtual", "virtual" },
};

// The forms that --help lists under --monitor: the first word of each line indented to them.
QStringList formsInHelp(const QString &help)
{
    // The help text puts the forms at column 20 exactly. A line with a further blank there is a
    // continuation of a description and is skipped; 20 blanks followed by "serial:DEVICE" and its
    // description give "serial:DEVICE".
    const QString indent(20, QLatin1Char(' '));
    QStringList forms;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (line.startsWith(indent) && line.at(indent.size()) != QLatin1Char(' '))
            forms.append(line.mid(indent.size()).section(QLatin1Char(' '), 0, 0));
    }
    return forms;
}

// Tells a form the factory does not know from one it knows but cannot open. A missing device may
// also leave the backend empty, so the error code and the wording of the message are both tested;
// a change to that wording has to be made here as well.
bool refusedAsUnknown(const BackendChoice &choice)
{
    return !choice.backend && choice.error == kMonitorBadSetting
        && QByteArray::fromStdString(choice.message).contains(" is not accepted; use ");
}

// What the program did when started as a user would.
struct ProgramRun
{
    int exitCode = -1; // -1: still running after it named its monitor, then killed
    // Standard output as raw bytes, unfiltered, unlike errorLines.
    QByteArray output;
    // The lines of standard error that are neither blank nor about the runtime folder, each closed
    // with a newline, so that expected texts must end in one too.
    QByteArray errorLines;
};

// Runs the program, with this environment on top of the test's own, until it ends or has said
// which monitor it uses.
ProgramRun runProgram(const QStringList &arguments, const QStringList &environment,
    const QString &program = QStringLiteral(POWERHOLD_PROGRAM))
{
    QProcess process;
    // The environment of the test run is the base, so a variable of the surrounding desktop
    // reaches the program unless the caller names it. "DISPLAY=" does not remove the variable but
    // sets it to an empty string.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Splits at the first equals sign and keeps later ones in the value: "A=b=c" sets A to "b=c".
    for (const QString &pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    // A program that could not be started gives the default result, whose exit code -1 also means
    // "still running". Callers tell the two apart by errorLines, which is empty here, while a
    // running program is expected to have named its monitor.
    if (!process.waitForStarted(kProcessWaitMs))
        return run;
    // Standard error until the program ends, or until a quiet moment after the monitor line:
    // the program then waits in its configuration dialog.
    QDeadlineTimer deadline(kProcessWaitMs);
    QByteArray error;
    // Bounded by the deadline as a whole, so a program that keeps running without a monitor line
    // is killed after ten seconds and the comparison in the test fails, instead of the test
    // hanging.
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        // The wait also lets QProcess take in what the program wrote. A false result alone does
        // not end the loop: a slow start can be silent too, so the monitor line must have been
        // seen as well.
        const bool more = process.waitForReadyRead(kQuietMs);
        error += process.readAllStandardError();
        if (!more && error.contains("Powerhold: monitor "))
            break;
    }
    // The usual end for a successful start, since the program would stay open. The exit code is
    // left at -1 on this path, because the status of a killed process says nothing about the
    // program.
    if (process.state() == QProcess::Running) {
        process.kill();
        process.waitForFinished(kProcessWaitMs);
    } else {
        run.exitCode = process.exitCode();
    }
    // QProcess keeps what it has buffered after the process is gone, so both channels can still be
    // read here. Error text that arrived after the last pass of the loop is added before the lines
    // are split.
    run.output = process.readAllStandardOutput();
    error += process.readAllStandardError();
    for (const QByteArray &line : error.split('\n')) {
        // Qt's own remark when the test machine has no runtime folder.
        if (!line.isEmpty() && !line.contains("XDG_RUNTIME_DIR"))
            run.errorLines += line + '\n';
    }
    return run;
}

} // namespace

// The options on the command line, the check for a display, and the program as it starts.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
    // _data is not a test itself: it fills the table for the slot it is named after, which then
    // runs once per row.
    void parse_data();
    void parse();
    void display_data();
    void display();
    void missingPlatformPlugin_data();
    void missingPlatformPlugin();
    void unreachableXDisplay_data();
    void unreachableXDisplay();
    void programStart_data();
    void programStart();
    void helpNamesEveryAcceptedForm_data();
    void helpNamesEveryAcceptedForm();
    void helpNamesNoOtherForm();
    void pluginThatCannotBeLoaded_data();
    void pluginThatCannotBeLoaded();
};

void TestCommandLine::parse_data()
{
    // The column names and types must agree with the QFETCH lines in parse(), which look the
    // values up by name at run time; the compiler does not notice a mismatch.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<QString>("monitor"); // null: none given
    QTest::addColumn<QStringList>("complaints");

    // The common ending of the complaints. The expected lists hold whole messages in the order of
    // the arguments, so a changed wording or order fails the comparison.
    const QString hint = QStringLiteral("; powerhold --help lists the options");
    QTest::newRow("nothing") << QStringList {} << false << QString() << QStringList {};
    QTest::newRow("--help") << QStringList { "--help" } << true << QString() << QStringList {};
    // An option before -h must not stop the search for it.
    QTest::newRow("-h after -d") << QStringList { "-d", "-h" } << true << QString()
                                 << QStringList {};
    QTest::newRow("--monitor SPEC") << QStringList { "--monitor", "serial:/dev/ttyUSB0" } << false
                                    << "serial:/dev/ttyUSB0" << QStringList {};
    // A later --monitor replaces an earlier one, and the value runs from the first equals sign to
    // the end: "--monitor=sim:a=b.txt" gives "sim:a=b.txt", with its own equals sign kept.
    QTest::newRow("--monitor=SPEC, the last counts")
        << QStringList { "--monitor=none", "-d", "--monitor=sim:a=b.txt" } << false << "sim:a=b.txt"
        << QStringList {};
    // An empty value is still a value. The column holds an empty string that is not null, so
    // parse() expects the optional to be set and to contain "".
    QTest::newRow("--monitor= empty")
        << QStringList { "--monitor=" } << false << "" << QStringList {};
    QTest::newRow("--monitor at the end")
        << QStringList { "-d", "--monitor" } << false << QString()
        << QStringList { "Powerhold: --monitor needs a SPEC" + hint };
    // The word after --monitor is not taken as its value when it starts with a dash, so "-d" stays
    // an option of its own and the setting counts as not given.
    QTest::newRow("--monitor before an option") << QStringList { "--monitor",
        "-d" } << false << QString() << QStringList { "Powerhold: --monitor needs a SPEC" + hint };
    // Anything that starts with -d or -D is the debug switch, words after an option are left
    // alone, and --version is read elsewhere.
    QTest::newRow("debug switch spellings")
        << QStringList { "-d", "-debug", "-D", "-dx", "log.html", "--version" } << false
        << QString() << QStringList {};
    // Six arguments, five complaints: "sim" has no dash, so it is passed over as a word after an
    // option. Names are matched whole and with their case, which is why "--help=1" does not ask
    // for help and "--Monitor" sets no monitor.
    QTest::newRow("unknown options")
        << QStringList { "-x", "--d", "--help=1", "-", "--Monitor", "sim" } << false << QString()
        << QStringList { "Powerhold: unknown option \"-x\" ignored" + hint,
               "Powerhold: unknown option \"--d\" ignored" + hint,
               "Powerhold: unknown option \"--help=1\" ignored" + hint,
               "Powerhold: unknown option \"-\" ignored" + hint,
               "Powerhold: unknown option \"--Monitor\" ignored" + hint };
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    QFETCH(QString, monitor);
    QFETCH(QStringList, complaints);

    // The first element stands for the program's name, as in the argument list of a real start.
    // Without it the first argument of the row would take that place.
    const CommandLine line = parseCommandLine(QStringList { "powerhold" } + arguments);
    QCOMPARE(line.help, help);
    // Null against empty is what separates "not given" from "given without text"; isEmpty() would
    // mix up the two and fail the row for an empty --monitor=.
    QCOMPARE(line.monitor.has_value(), !monitor.isNull());
    if (line.monitor)
        QCOMPARE(*line.monitor, monitor);
    QCOMPARE(line.complaints, complaints);
}

void TestCommandLine::display_data()
{
    // The first two columns name a platform, the argument before the variable; the next two say
    // which display servers are announced. An empty string means not set.
    QTest::addColumn<QString>("platformArgument");
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<bool>("available");

    QTest::newRow("nothing set") << ""
                                 << ""
                                 << ""
                                 << "" << false;
    QTest::newRow("X display") << ""
                               << ""
                               << ":0"
                               << "" << true;
    QTest::newRow("Wayland display") << ""
                                     << ""
                                     << ""
                                     << "wayland-0" << true;
    // A named platform narrows the choice: the Wayland display is there, but xcb cannot use it.
    // The wayland row below is the mirror image, with an X display that does not help.
    QTest::newRow("xcb without DISPLAY") << ""
                                         << "xcb"
                                         << ""
                                         << "wayland-0" << false;
    QTest::newRow("xcb with DISPLAY") << ""
                                      << "xcb"
                                      << ":1"
                                      << "" << true;
    QTest::newRow("wayland without WAYLAND_DISPLAY") << ""
                                                     << "wayland"
                                                     << ":0"
                                                     << "" << false;
    QTest::newRow("offscreen") << ""
                               << "offscreen"
                               << ""
                               << "" << true;
    // What follows the colon are options of the platform and must not be taken as part of its
    // name.
    QTest::newRow("offscreen with options") << ""
                                            << "offscreen:size=800x600"
                                            << ""
                                            << "" << true;
    // The entries of a list are tried in turn. Wayland has no display here, but xcb finds ":0",
    // and one usable entry is enough; the next row takes ":0" away and none is left.
    QTest::newRow("a list: one that can start") << ""
                                                << "wayland;xcb"
                                                << ":0"
                                                << "" << true;
    QTest::newRow("a list: none can start") << ""
                                            << "wayland;xcb"
                                            << ""
                                            << "" << false;
    // The argument wins outright and is not merged with the variable: offscreen needs no display,
    // although the variable's xcb would. The last row swaps the two and so expects false.
    QTest::newRow("-platform over the variable") << "offscreen"
                                                 << "xcb"
                                                 << ""
                                                 << "" << true;
    QTest::newRow("-platform xcb without DISPLAY") << "xcb"
                                                   << "offscreen"
                                                   << ""
                                                   << "" << false;
}

void TestCommandLine::display()
{
    QFETCH(QString, platformArgument);
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(bool, available);
    // The members are given by position: platform argument, platform variable, X display, Wayland
    // display, then session type, one more and the plugin list, empty here. A member added or
    // moved in DisplayEnvironment shifts these values, here and in the two tests below.
    QCOMPARE(
        displayAvailable({ platformArgument, qpaPlatform, display, waylandDisplay, {}, {}, {} }),
        available);
}

void TestCommandLine::missingPlatformPlugin_data()
{
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QStringList>("plugins");
    QTest::addColumn<QString>("missing");

    // File names as they stand in Qt's platforms folder. The first list serves X but not Wayland;
    // the second adds the two Wayland plugins.
    const QStringList withoutWayland { "libqxcb.so", "libqoffscreen.so", "libqminimal.so" };
    const QStringList withWayland
        = withoutWayland + QStringList { "libqwayland-generic.so", "libqwayland-egl.so" };
    // A Wayland desktop without X: Qt tries wayland, then xcb, and would abort.
    QTest::newRow("wayland session, no plugin, no X") << ""
                                                      << "wayland"
                                                      << ""
                                                      << "wayland-0" << withoutWayland << "wayland";
    // Without a named platform the session type only sets what is tried first. As ":0" is there
    // and the xcb plugin is installed, a start is still possible and nothing is reported.
    QTest::newRow("wayland session, no plugin, X beside it") << ""
                                                             << "wayland"
                                                             << ":0"
                                                             << "wayland-0" << withoutWayland << "";
    QTest::newRow("wayland session with the plugin") << ""
                                                     << "wayland"
                                                     << ""
                                                     << "wayland-0" << withWayland << "";
    // Unlike in the session rows, the X display does not help: a platform that was named has no
    // fallback beyond its own list.
    QTest::newRow("wayland named, no plugin") << "wayland"
                                              << ""
                                              << ":0"
                                              << "wayland-0" << withoutWayland << "wayland";
    QTest::newRow("wayland-egl named, with the plugin") << "wayland-egl"
                                                        << ""
                                                        << ""
                                                        << "wayland-0" << withWayland << "";
    // The list supplies the fallback itself, so the missing Wayland plugin does no harm as long as
    // xcb can follow.
    QTest::newRow("a list: xcb after a missing wayland") << "wayland;xcb"
                                                         << ""
                                                         << ":0"
                                                         << "wayland-0" << withoutWayland << "";
    QTest::newRow("X session") << ""
                               << "x11"
                               << ":0"
                               << "" << withoutWayland << "";
    QTest::newRow("xcb without its plugin") << ""
                                            << ""
                                            << ":0"
                                            << "" << QStringList { "libqoffscreen.so" } << "xcb";
    QTest::newRow("offscreen") << "offscreen"
                               << ""
                               << ""
                               << "" << withoutWayland << "";
    // An empty list means that the plugins could not be determined, not that there are none. The
    // function then reports nothing, although wayland is named and no Wayland plugin is listed.
    QTest::newRow("plugins unknown") << "wayland"
                                     << ""
                                     << ""
                                     << "wayland-0" << QStringList() << "";
}

// The display check names the one platform plugin whose absence leaves Qt no way to start.
void TestCommandLine::missingPlatformPlugin()
{
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, sessionType);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QStringList, plugins);
    QFETCH(QString, missing);
    DisplayEnvironment environment { {}, qpaPlatform, display, waylandDisplay, sessionType, {},
        plugins };
    // The leading colons pick the free function under test. Without them the name would find this
    // test slot, which takes no arguments, and the call would not compile. The same holds in
    // unreachableXDisplay().
    QCOMPARE(::missingPlatformPlugin(environment), missing);
}

void TestCommandLine::unreachableXDisplay_data()
{
    // The X display is not a column: it is ":5" in all rows, so the expected result is either ":5"
    // or empty.
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<bool>("xAnswers");
    QTest::addColumn<QString>("unreachable");

    QTest::newRow("X answers") << ""
                               << "x11"
                               << "" << true << "";
    QTest::newRow("X gone") << ""
                            << "x11"
                            << "" << false << ":5";
    QTest::newRow("xcb named, X gone") << "xcb"
                                       << ""
                                       << "" << false << ":5";
    // Qt starts the first platform that can: X is not asked then.
    QTest::newRow("wayland session before X") << ""
                                              << "wayland"
                                              << "wayland-0" << false << "";
    QTest::newRow("offscreen named") << "offscreen"
                                     << ""
                                     << "" << false << "";
    // With no Wayland display the first entry of the list drops out, so xcb is next and its server
    // has to be asked.
    QTest::newRow("wayland tried first, not there; X gone") << "wayland;xcb"
                                                            << ""
                                                            << "" << false << ":5";
}

// A DISPLAY whose server is gone is found out before Qt would abort on it.
void TestCommandLine::unreachableXDisplay()
{
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, sessionType);
    QFETCH(QString, waylandDisplay);
    QFETCH(bool, xAnswers);
    QFETCH(QString, unreachable);
    const DisplayEnvironment environment { {}, qpaPlatform, QStringLiteral(":5"), waylandDisplay,
        sessionType, {}, {} };
    QStringList asked;
    // Takes the place of the real attempt to reach an X server. It gives the row's answer and
    // notes the names it was asked for, so the test needs no server and can check the question as
    // well as the result.
    const auto answers = [&](const QString &display) {
        asked.append(display);
        return xAnswers;
    };
    QCOMPARE(::unreachableXDisplay(environment, answers), unreachable);
    // The server is asked once at most, and under the name from DISPLAY. No question at all is
    // fine, as when Wayland or offscreen is chosen before X.
    QVERIFY(asked.isEmpty() || asked == QStringList { ":5" });
}

void TestCommandLine::programStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment"); // @ stands for the settings folder
    QTest::addColumn<QByteArray>("settings"); // Powerhold/Powerhold.conf; null: no file
    QTest::addColumn<int>("exitCode"); // -1: still running
    QTest::addColumn<QByteArrayList>("output"); // what standard output holds, @ as above
    QTest::addColumn<QByteArray>("errorLines"); // @ as above

    const QStringList offscreen { "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=@" };
    const QByteArray conf = "monitor=none\n";
    // Help must come with exit code 0 and nothing on standard error, even after another option.
    // The fragments check the layout of the options and that the path of the settings file follows
    // XDG_CONFIG_HOME.
    QTest::newRow("--help") << QStringList { "-d", "--help" }
                            << QStringList { "DISPLAY=", "XDG_CONFIG_HOME=@" } << QByteArray() << 0
                            << QByteArrayList { "Usage: powerhold [-d] [--monitor SPEC]\n",
                                   "\n  -d ", "\n  --version ", "\n  --monitor SPEC ",
                                   " serial:DEVICE ", " tcp:HOST:PORT ", "  virtual  ", "  ble  ",
                                   "  ble:ADDRESS  ", "POWERHOLD_MONITOR", "\"monitor=SPEC\"",
                                   "@/Powerhold/Powerhold.conf" }
                            << QByteArray();
    QTest::newRow("-h, nothing else")
        << QStringList { "-h" } << QStringList { "DISPLAY=" } << QByteArray() << 0
        << QByteArrayList { "Usage: powerhold " } << QByteArray();
    // The variables are set to empty strings here, and the program is expected to treat them as
    // unset. They are cleared so that the desktop on which the tests run does not show through.
    QTest::newRow("no display")
        << QStringList {} << QStringList { "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=" }
        << QByteArray() << 1 << QByteArrayList()
        << QByteArray("Powerhold: no display found (DISPLAY and WAYLAND_DISPLAY are unset); to "
                      "play without one, run it on a virtual display: xvfb-run -a powerhold\n");
    // The session type is cleared as well, or a Wayland session around the test could change which
    // platforms are considered. The row relies on no X server having the number 987.
    QTest::newRow("an X display that is not there")
        << QStringList {}
        << QStringList { "DISPLAY=:987",
               "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_SESSION_TYPE=" }
        << QByteArray() << 1 << QByteArrayList()
        << QByteArray("Powerhold: the X display :987 (DISPLAY) does not answer; start Powerhold "
                      "from a running desktop, or on a virtual display: xvfb-run -a powerhold\n");
    QTest::newRow("wayland plugin missing")
        << QStringList {}
        << QStringList { "DISPLAY=", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland-nosuch" }
        << QByteArray() << 1 << QByteArrayList()
        << QByteArray("Powerhold: Qt's platform plugin for wayland-nosuch is not installed (on "
                      "Debian, in the package qt6-wayland), and no other display can be used\n");
    // Clearing POWERHOLD_MONITOR and using a fresh settings folder leaves the built-in default.
    // The expected line holds on a machine with no monitor on USB.
    QTest::newRow("-platform offscreen without a display")
        << QStringList { "-platform", "offscreen" }
        << QStringList { "DISPLAY=", "QT_QPA_PLATFORM=", "POWERHOLD_MONITOR=", "XDG_CONFIG_HOME=@" }
        << QByteArray() << -1 << QByteArrayList()
        << QByteArray("Powerhold: monitor auto (the default): no monitor on USB, so the "
                      "simulated rower\n");
    // This row and the next two build up the order of precedence over the same settings file: the
    // file alone, the variable over the file, then --monitor over both.
    QTest::newRow("the settings file")
        << QStringList {} << offscreen + QStringList { "POWERHOLD_MONITOR=" } << conf << -1
        << QByteArrayList()
        << QByteArray(
               "Powerhold: monitor none (from the settings file @/Powerhold/Powerhold.conf)\n");
    QTest::newRow("the variable over the settings file")
        << QStringList {} << offscreen + QStringList { "POWERHOLD_MONITOR=sim" } << conf << -1
        << QByteArrayList() << QByteArray("Powerhold: monitor sim (from POWERHOLD_MONITOR)\n");
    // Also fixes the order of the messages: the complaint about the option, the monitor chosen,
    // then why it failed. The session file is never created, yet the program is expected to keep
    // running, hence -1.
    QTest::newRow("--monitor over both, an unknown option on the way")
        << QStringList { "-q", "--monitor", "sim:@/missing.txt" }
        << offscreen + QStringList { "POWERHOLD_MONITOR=sim" } << conf << -1 << QByteArrayList()
        << QByteArray("Powerhold: unknown option \"-q\" ignored; powerhold --help lists the "
                      "options\n"
                      "Powerhold: monitor sim:@/missing.txt (from --monitor)\n"
                      "--monitor sim:@/missing.txt: session file @/missing.txt, cannot read the "
                      "file\n");
}

void TestCommandLine::programStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, settings);
    QFETCH(int, exitCode);
    QFETCH(QByteArrayList, output);
    QFETCH(QByteArray, errorLines);

    QTemporaryDir dir;
    // Null means no settings file at all. The file object goes out of scope with this block, which
    // writes out its buffer and closes it before the program starts.
    if (!settings.isNull()) {
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Powerhold")));
        QFile file(dir.filePath(QStringLiteral("Powerhold/Powerhold.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    // The placeholder is filled in here because the folder's name is known only once the test
    // runs, not when the table is built. The loops go by reference, as they change the fetched
    // lists in place.
    for (QString &argument : arguments)
        argument.replace(QLatin1Char('@'), dir.path());
    for (QString &pair : environment)
        pair.replace(QLatin1Char('@'), dir.path());
    errorLines.replace('@', dir.path().toLocal8Bit());

    const ProgramRun run = runProgram(arguments, environment);
    // Compared before the exit code, so that a failure shows what the program said rather than a
    // bare number.
    QCOMPARE(run.errorLines, errorLines);
    QCOMPARE(run.exitCode, exitCode);
    if (output.isEmpty())
        QCOMPARE(run.output, QByteArray());
    // The first text must open the output, the others may stand anywhere in it. This check uses
    // the text as it is in the table, so the first entry of a row must not contain the
    // placeholder.
    QVERIFY2(output.isEmpty() || run.output.startsWith(output.first()), run.output.constData());
    for (QByteArray text : output) {
        text.replace('@', dir.path().toLocal8Bit());
        QVERIFY2(run.output.contains(text), text.constData());
    }
}

void TestCommandLine::helpNamesEveryAcceptedForm_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QByteArray>("setting");
    for (const auto &[form, setting] : kMonitorForms)
        QTest::newRow(qPrintable(form)) << form << setting;
}

// --help shows each form on a line of its own, with a description, and the factory takes it.
void TestCommandLine::helpNamesEveryAcceptedForm()
{
    QFETCH(QString, form);
    QFETCH(QByteArray, setting);

    const QString help = usageText(QStringLiteral("settings.conf"));
    // Demands 20 blanks, the literal form, at least one blank and then a description. The blank
    // after the form matters: the line for "sim:FILE" does not pass as the one for "sim". The
    // multiline option lets the caret match at each line start.
    const QRegularExpression line(
        "^ {20}" + QRegularExpression::escape(form) + " +\\S", QRegularExpression::MultilineOption);
    QVERIFY2(help.contains(line), qPrintable(help));
    const BackendChoice choice
        = chooseMonitorBackend(setting.constData(), "--monitor " + setting.toStdString());
    // A setting that names a missing device or file may well fail; what must not happen is that
    // its form is refused as unknown.
    QVERIFY2(!refusedAsUnknown(choice), choice.message.c_str());
}

// Nothing else is listed, and a prefix that is not among the forms is refused with them.
void TestCommandLine::helpNamesNoOtherForm()
{
    QStringList forms;
    for (const auto &entry : kMonitorForms)
        forms.append(entry.first);
    // Comparing whole lists also catches a form listed twice or in another order than in the
    // table.
    QCOMPARE(formsInHelp(usageText(QStringLiteral("settings.conf"))), forms);

    // Near misses: another word, the wrong case, an unknown prefix, a longer word that begins with
    // a valid form, and an empty prefix.
    for (const char *setting : { "bluetooth", "USB", "hid:/dev/hidraw0", "simulated", ":sim" }) {
        const BackendChoice choice = chooseMonitorBackend(setting, "x");
        QVERIFY2(refusedAsUnknown(choice), setting);
        const QString named = QString::fromStdString(choice.message);
        // The message has to list the forms in the table's order, joined by commas with "or"
        // before the last, so that it ends in "ble, ble:ADDRESS or virtual".
        QVERIFY2(named.contains(forms.mid(0, forms.size() - 1).join(", ") + " or " + forms.last()),
            qPrintable(named));
    }
}

void TestCommandLine::pluginThatCannotBeLoaded_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QByteArray>("pluginFile"); // what the plugin's file holds; null: no file
    QTest::addColumn<QByteArray>("reason"); // the loader's, after the plugin file's name

    QTest::newRow("tcp, no plugin")
        << "tcp:127.0.0.1:4001" << QByteArray() << QByteArray("The shared library was not found.");
    // The reason is the wording of Qt's plugin loader, so this row depends on Qt's messages. Both
    // placeholders become the full path of the plugin file.
    QTest::newRow("ble, a file that is no plugin")
        << "ble" << QByteArray("not a shared object\n")
        << QByteArray("Failed to extract plugin meta data from '@': '@' is not a valid ELF object "
                      "(file too small)");
    // Qt's own plugin of the minimal display, in the Bluetooth plugin's place.
    QFile otherPlugin(QLibraryInfo::path(QLibraryInfo::PluginsPath)
        + QStringLiteral("/platforms/libqminimal.so"));
    // A real plugin that loads well but serves another purpose is needed here. Its bytes are read
    // now, while the table is built, and written under the Bluetooth plugin's name later.
    QVERIFY(otherPlugin.open(QIODevice::ReadOnly));
    QTest::newRow("ble:ADDRESS, a plugin of another kind")
        << "ble:C0:FF:EE:00:00:01" << otherPlugin.readAll()
        << QByteArray("it is not a monitor plugin of Powerhold " POWERHOLD_VERSION);
}

// The program copied alone where it would be installed, its plugins' folder beside it empty:
// the setting that needs a plugin is refused in one line that names the plugin's file and the
// loader's reason, and the program runs on without a monitor.
void TestCommandLine::pluginThatCannotBeLoaded()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, pluginFile);
    QFETCH(QByteArray, reason);

    // Beside the build folder, so that a hard link can stand for the program's copy.
    const QFileInfo built(QStringLiteral(POWERHOLD_PROGRAM));
    QTemporaryDir prefix(built.dir().filePath(QStringLiteral("../plugin-test-XXXXXX")));
    QVERIFY(prefix.isValid());
    // The plugin folder as seen from the program's folder. Applying the same relative path to the
    // copy keeps the two in the same relation: if it were "../lib", the plugins would be looked
    // for in "lib" beside the copy's folder.
    const QString fromProgram
        = built.dir().relativeFilePath(QStringLiteral(POWERHOLD_PLUGIN_FOLDER));
    const QString gameFolder = prefix.filePath(built.dir().dirName());
    const QString pluginFolder = QDir::cleanPath(gameFolder + '/' + fromProgram);
    QVERIFY(QDir().mkpath(gameFolder) && QDir().mkpath(pluginFolder));
    const QString program = gameFolder + QStringLiteral("/powerhold");
    // A hard link costs no disk space but can fail, for example across file systems; the copy then
    // takes over.
    QVERIFY(::link(QFile::encodeName(built.filePath()), QFile::encodeName(program)) == 0
        || QFile::copy(built.filePath(), program));
    const QString name = setting.section(QLatin1Char(':'), 0, 0);
    const QByteArray file = QFile::encodeName(pluginFolder + '/' + name + QStringLiteral(".so"));
    // An empty folder and a file with unusable content are different cases, so null leaves the
    // folder as it is.
    if (!pluginFile.isNull()) {
        QFile plugin(QString::fromLocal8Bit(file));
        QVERIFY(plugin.open(QIODevice::WriteOnly));
        plugin.write(pluginFile);
    }

    const ProgramRun run = runProgram({ "--monitor", setting },
        { "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + prefix.path() }, program);
    const QByteArray refusal = "--monitor " + setting.toLocal8Bit() + ": the plugin " + file
        + " cannot be loaded: " + reason.replace('@', file);
    // The comparison is exact, so a second line from the loader or a repeated refusal would fail
    // the test.
    QCOMPARE(run.errorLines,
        "Powerhold: monitor " + setting.toLocal8Bit() + " (from --monitor)\n" + refusal + "\n");
    QCOMPARE(run.exitCode, -1);
}

// This main function creates no GUI application, so the test itself runs without a display; what
// needs a platform is started as a separate process.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
