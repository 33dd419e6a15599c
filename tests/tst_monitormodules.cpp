// SPDX-License-Identifier: GPL-3.0-or-later
#include "erg/pollreply.h"
#include "monitorlib/backendfactory.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"
#include "monitorlib/monitormodules.h"
#include "tests/loopbackserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

constexpr int kProcessWaitMs = 10000;
constexpr int kQuietMs = 500;

// The libraries that only a module may bring in.
const QStringList kModuleLibraries
    = { "libQt6SerialPort", "libQt6Network", "libQt6Bluetooth", "libhidapi", "libudev" };

// A shared library that is no monitor module, to stand in for a broken one.
const QString kOtherLibrary = QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1");

// The files mapped into a process, from its /proc/PID/maps.
QByteArray mappedFiles(const QString &pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    return maps.readAll();
}

// The program started offscreen with these arguments, from the file program, until it has said
// which monitor it uses: its standard error then, and the files it had mapped.
struct ProgramStart
{
    QByteArray errorText;
    QByteArray mapped;
};

ProgramStart startProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("POWERHOLD_MONITOR"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramStart start;
    if (!process.waitForStarted(kProcessWaitMs))
        return start;
    QDeadlineTimer deadline(kProcessWaitMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running
        && !start.errorText.contains("Powerhold: monitor ")) {
        process.waitForReadyRead(kQuietMs);
        start.errorText += process.readAllStandardError();
    }
    start.mapped = mappedFiles(QString::number(process.processId()));
    process.kill();
    process.waitForFinished(kProcessWaitMs);
    start.errorText += process.readAllStandardError();
    return start;
}

} // namespace

// The monitors that need a library of their own are modules that the factory opens when their
// setting is chosen, from a folder fixed relative to the program; the program loads none of
// those libraries otherwise, and a module that cannot be opened is refused in one line.
class TestMonitorModules : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void eachFormGetsItsBackend_data();
    void eachFormGetsItsBackend();
    void refusalNamesFileAndReason_data();
    void refusalNamesFileAndReason();
    void moduleMendedWhileRunningIsOpened();
    void moduleSharesTheProgramsInterruption();
    void programLoadsOnlyTheChosenLibraries_data();
    void programLoadsOnlyTheChosenLibraries();
    void programWithoutModulesSaysWhy_data();
    void programWithoutModulesSaysWhy();
};

void TestMonitorModules::cleanup()
{
    shutDownMonitorLibrary();
}

void TestMonitorModules::eachFormGetsItsBackend_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("module");

    QTest::newRow("serial") << QByteArray("serial:/dev/ttyS9") << "serial.so";
    QTest::newRow("tcp") << QByteArray("tcp:127.0.0.1:4001") << "tcp.so";
    QTest::newRow("usb") << QByteArray("usb") << "usb.so";
    QTest::newRow("usb:NODE") << QByteArray("usb:/dev/hidraw9") << "usb.so";
    QTest::newRow("ble") << QByteArray("ble") << "ble.so";
    QTest::newRow("ble:ADDRESS") << QByteArray("ble:C0:FF:EE:00:00:01") << "ble.so";
    // Nothing on USB here: the simulated rower, after the USB module's look.
    QTest::newRow("auto") << QByteArray("auto") << "usb.so";
}

void TestMonitorModules::eachFormGetsItsBackend()
{
    QFETCH(QByteArray, setting);
    QFETCH(QString, module);

    const BackendChoice choice
        = chooseMonitorBackend(setting.constData(), "--monitor " + setting.toStdString());
    QVERIFY2(choice.backend, choice.message.c_str());
    QCOMPARE(choice.error, kMonitorOk);
    if (setting != "auto")
        QVERIFY(!choice.backend->simulated());
    // Opened from the folder beside this program, and kept open.
    const QString folder = QCoreApplication::applicationDirPath() + "/powerhold-modules/";
    const QString file = QFileInfo(folder + module).canonicalFilePath();
    QVERIFY2(!file.isEmpty(), qPrintable(folder + module));
    QVERIFY2(mappedFiles(QStringLiteral("self")).contains(file.toLocal8Bit()), qPrintable(file));
}

void TestMonitorModules::refusalNamesFileAndReason_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << QByteArray()
                             << "cannot open shared object file: No such file "
                                "or directory";
    QTest::newRow("not a shared object") << QByteArray(4096, 'x') << "invalid ELF header";
    QFile zlib(kOtherLibrary);
    if (zlib.open(QIODevice::ReadOnly))
        QTest::newRow("another library") << zlib.readAll()
                                         << "undefined symbol: "
                                            "powerhold_monitor_module";
}

void TestMonitorModules::refusalNamesFileAndReason()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string name = "serial";
    const QString path
        = QString::fromStdString(monitorModulePath(folder.path().toStdString(), name));
    if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    std::string error;
    QVERIFY(!openMonitorModule(folder.path().toStdString(), name, error));
    QCOMPARE(QString::fromStdString(error), "the module " + path + " cannot be loaded: " + reason);
}

// A file that opens but is no module (another library) is refused; once the real module is put
// in its place, the next choice opens it.
void TestMonitorModules::moduleMendedWhileRunningIsOpened()
{
    if (!QFileInfo::exists(kOtherLibrary))
        QSKIP("no libz.so.1 to stand in for a broken module");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path
        = QString::fromStdString(monitorModulePath(folder.path().toStdString(), "tcp"));
    QVERIFY(QFile::copy(kOtherLibrary, path));
    std::string error;
    QVERIFY(!openMonitorModule(folder.path().toStdString(), "tcp", error));

    QVERIFY(QFile::remove(path));
    QVERIFY(
        QFile::copy(QCoreApplication::applicationDirPath() + "/powerhold-modules/tcp.so", path));
    error.clear();
    QVERIFY2(openMonitorModule(folder.path().toStdString(), "tcp", error), error.c_str());
}

// The module's code reads the program's interruption flag, not a copy of its own: a connection
// that never completes gives up at once once the program is on its way out, instead of after
// its timeout.
void TestMonitorModules::moduleSharesTheProgramsInterruption()
{
    const LoopbackServer server(false);
    const std::string setting = "tcp:127.0.0.1:" + std::to_string(server.port());
    BackendChoice choice = chooseMonitorBackend(setting.c_str(), "--monitor " + setting);
    QVERIFY2(choice.backend, choice.message.c_str());

    interruptMonitorLibrary();
    std::vector<uint32_t> reply;
    const uint16_t code = choice.backend->command(
        0, std::vector<uint32_t>(kPollCommand.begin(), kPollCommand.end()), reply);
    QCOMPARE(code, kMonitorLinkFailed);
    const std::optional<std::string> detail = choice.backend->errorText(code);
    QVERIFY(detail);
    QVERIFY2(QByteArray::fromStdString(*detail).endsWith("given up, the program is ending"),
        detail->c_str());
}

void TestMonitorModules::programLoadsOnlyTheChosenLibraries_data()
{
    QTest::addColumn<QString>("monitor");
    QTest::addColumn<QStringList>("loaded");

    QTest::newRow("sim") << "sim" << QStringList {};
    QTest::newRow("virtual") << "virtual" << QStringList {};
    // Qt Serial Port finds its ports through udev.
    QTest::newRow("serial") << "serial:/dev/ttyS9" << QStringList { "libQt6SerialPort", "libudev" };
    QTest::newRow("tcp") << "tcp:127.0.0.1:4001" << QStringList { "libQt6Network" };
    QTest::newRow("usb") << "usb" << QStringList { "libhidapi", "libudev" };
    QTest::newRow("auto") << "auto" << QStringList { "libhidapi", "libudev" };
    // Qt Bluetooth brings Qt Network in.
    QTest::newRow("ble") << "ble" << QStringList { "libQt6Bluetooth", "libQt6Network" };
}

void TestMonitorModules::programLoadsOnlyTheChosenLibraries()
{
    QFETCH(QString, monitor);
    QFETCH(QStringList, loaded);

    const ProgramStart start
        = startProgram(QStringLiteral(POWERHOLD_PROGRAM), { "--monitor", monitor });
    QVERIFY2(start.errorText.contains("Powerhold: monitor " + monitor.toLocal8Bit()),
        start.errorText.constData());
    QVERIFY(!start.mapped.isEmpty());
    for (const QString &library : kModuleLibraries) {
        const bool mapped = start.mapped.contains("/" + library.toLocal8Bit());
        QVERIFY2(mapped == loaded.contains(library),
            qPrintable(library + (mapped ? " loaded" : " not loaded")));
    }
}

void TestMonitorModules::programWithoutModulesSaysWhy_data()
{
    QTest::addColumn<QString>("monitor");
    QTest::addColumn<QString>("line"); // %1: the folder the program looks in

    QTest::newRow("serial") << "serial:/dev/ttyS9"
                            << "--monitor serial:/dev/ttyS9: the module %1/serial.so cannot be "
                               "loaded: cannot open shared object file: No such file or directory";
    QTest::newRow("auto") << "auto"
                          << "Powerhold: monitor auto (from --monitor): the module %1/usb.so "
                             "cannot be loaded: cannot open shared object file: No such file or "
                             "directory, so the simulated rower";
}

// The program copied where no module is beside it, nor where the package would put them.
void TestMonitorModules::programWithoutModulesSaysWhy()
{
    QFETCH(QString, monitor);
    QFETCH(QString, line);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("a/b")));
    const QString program = scratch.filePath(QStringLiteral("a/b/powerhold"));
    QVERIFY(QFile::copy(QStringLiteral(POWERHOLD_PROGRAM), program));
    const QString installed = QDir::cleanPath(
        scratch.filePath(QStringLiteral("a/b/") + QStringLiteral(POWERHOLD_MODULE_INSTALL_FOLDER)));

    const ProgramStart start = startProgram(program, { "--monitor", monitor });
    const QStringList lines = QString::fromLocal8Bit(start.errorText).split('\n');
    QVERIFY2(lines.contains(line.arg(installed)), start.errorText.constData());
}

QTEST_GUILESS_MAIN(TestMonitorModules)
#include "tst_monitormodules.moc"
