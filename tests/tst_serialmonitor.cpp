// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitorchoice.h"
#include "erg/monitorapi.h"
#include "erg/t5erg.h"
#include "log/t5logger.h"
#include "logrows.h"
#include "monitorlib/csafe/csafecommands.h"
#include "monitorlib/csafe/csafeframe.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"
#include "pollingthread.h"
#include "usbtestbed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kProcessWaitMs = 10000;
constexpr const char *kKV20 = "Tarvelo Kinoview 20 (KV20)";

// Whether umockdev's preload library runs in this process, as the USB test bed needs. The tests
// then run on USB alone: the library's hooks into every device opened would count among the
// open files of the serial line's tests, which run without it.
bool onUsbTestbed()
{
    return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev"));
}

// The ways to reach a monitor's serial line: a serial port, and a serial server on the network.
const QStringList kStreamTransports = onUsbTestbed()
    ? QStringList()
    : QStringList { QStringLiteral("serial"), QStringLiteral("tcp") };
// Every line that carries a CSAFE monitor's frames: those two, and HID reports on USB.
const QStringList kTransports
    = onUsbTestbed() ? QStringList { QStringLiteral("usb") } : kStreamTransports;

// Adds one row of a table for each of transports, with the transport as its first column.
template <typename... Values>
void addRowsFor(const QStringList &transports, const QString &name, const Values &...values)
{
    for (const QString &transport : transports)
        ((QTest::newRow(qPrintable(transport + ": " + name)) << transport) << ... << values);
}

// Adds one row of a table for each line that carries a serial line's bytes.
template <typename... Values> void addTransportRows(const QString &name, const Values &...values)
{
    addRowsFor(kStreamTransports, name, values...);
}

// powerhold-emulator on a pseudo-terminal or a loopback TCP port of its own (any free port, or
// the one given), for as long as the object lives, and never longer than this test program: the
// system ends it when the thread that started it ends, so a test that crashes leaves no emulator
// behind. What it writes to standard error (a sanitizer's report among it) goes to the test's
// own. On USB, the emulator's engine answers a monitor on umockdev's test bed instead, in this
// process.
class Emulator
{
public:
    explicit Emulator(
        QStringList arguments, const QString &transport = kTransports.front(), int port = 0)
        : m_transport(transport)
    {
        if (transport == QLatin1String("usb")) {
            attachUsbMonitor(arguments);
            return;
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const pid_t parent = ::getpid();
        m_process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The test may have ended before the request was made.
            if (::getppid() != parent)
                ::_exit(1);
        });
        if (transport == QLatin1String("tcp"))
            arguments << QStringLiteral("--tcp") << QString::number(port);
        m_process.start(QStringLiteral(POWERHOLD_EMULATOR), arguments);
        if (m_process.waitForReadyRead(kProcessWaitMs) && m_process.canReadLine())
            m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~Emulator() { stop(); }
    void stop()
    {
        if (m_testbed) {
            m_testbed.reset();
            return;
        }
        m_process.terminate();
        m_process.waitForFinished(kProcessWaitMs);
        // Asked to stop, the emulator ends with status 0; anything else (a sanitizer's finding)
        // fails the test that used it.
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            QTest::qFail(qPrintable(QStringLiteral("powerhold-emulator ended with status %1")
                                        .arg(m_process.exitCode())),
                __FILE__, __LINE__);
    }
    // The device path or HOST:PORT, as the messages name the line.
    QString path() const { return m_path; }
    int port() const { return m_path.section(':', -1).toInt(); }
    QByteArray setting() const { return m_transport.toLatin1() + ':' + m_path.toLocal8Bit(); }
    qint64 processId() const { return m_process.processId(); }
    // Output reports the monitor has read, on USB; nothing on the other lines.
    std::optional<int> reportsReceived() const
    {
        if (!m_testbed)
            return std::nullopt;
        return m_testbed->reportsReceived(m_path.toStdString());
    }

private:
    void attachUsbMonitor(const QStringList &arguments)
    {
        std::vector<std::string> words;
        for (const QString &argument : arguments)
            words.push_back(argument.toStdString());
        std::string error;
        const std::optional<EmulatorOptions> options = parseEmulatorOptions(words, error);
        std::optional<RowingSession> session = RowingSession::builtIn();
        if (options && !options->sessionFile.empty())
            session = RowingSession::load(options->sessionFile, error);
        if (!options || !session) {
            QTest::qFail(error.c_str(), __FILE__, __LINE__);
            return;
        }
        m_testbed = std::make_unique<UsbTestbed>();
        m_path = QString::fromStdString(m_testbed->addMonitor(0, std::move(*session), *options));
    }

    const QString m_transport;
    QProcess m_process;
    QString m_path;
    std::unique_ptr<UsbTestbed> m_testbed;
};

// Whether a process with this id runs; one that has ended but is not yet reaped does not.
bool isRunning(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int afterName = text.lastIndexOf(')');
    return afterName > 0 && text.mid(afterName + 2, 1) != "Z";
}

constexpr const char *kCrashWithEmulator = "POWERHOLD_TEST_CRASH_WITH_EMULATOR";

// Run as a child of the test: starts an emulator, says its process id and is killed outright,
// as a crashing test would be.
int crashWithEmulator(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const Emulator emulator({});
    std::printf("%lld\n", static_cast<long long>(emulator.processId()));
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 1;
}

// A monitor on a pseudo-terminal or a loopback TCP port of the test's own that answers each
// status request after a delay, or never; or only the first few, and then nothing at all.
class SlowMonitor
{
public:
    SlowMonitor(
        std::optional<std::chrono::milliseconds> delay, const QString &transport, int answers = -1)
        : m_delay(delay)
        , m_transport(transport)
        , m_answers(answers)
    {
        if (transport == QLatin1String("tcp") ? listen() : openTerminal())
            m_thread = std::thread([this] { answer(); });
    }
    ~SlowMonitor()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const int fd : { m_line, m_listener }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    QString path() const { return m_path; }
    QByteArray setting() const { return m_transport.toLatin1() + ':' + m_path.toLocal8Bit(); }
    int requests() const { return m_requests; }
    // Requests for anything but the status: the identity's version and serial number.
    int otherRequests() const { return m_otherRequests; }
    // A server that takes no more connections: once its queue is full, new ones wait.
    void stopAccepting() { m_accepting = false; }

private:
    bool openTerminal()
    {
        m_line = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_line < 0 || grantpt(m_line) != 0 || unlockpt(m_line) != 0)
            return false;
        m_path = QString::fromLocal8Bit(ptsname(m_line));
        return true;
    }
    bool listen()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return false;
        m_path = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
        return true;
    }
    // A new connection replaces the one before, as with a serial server.
    void acceptWaiting()
    {
        pollfd wait { m_listener, POLLIN, 0 };
        if (m_listener < 0 || !m_accepting || poll(&wait, 1, 0) != 1)
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        if (m_line >= 0)
            ::close(m_line);
        m_line = client;
    }
    void answer()
    {
        while (!m_stop) {
            acceptWaiting();
            pollfd wait { m_line, POLLIN, 0 };
            uint8_t byte = 0;
            // With no side of the terminal open, the master reads as hung up, and a connection
            // that has closed reads as ended: wait a moment.
            if (poll(&wait, 1, 10) <= 0 || (wait.revents & POLLIN) == 0
                || ::read(m_line, &byte, 1) != 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (byte == kCsafeStartFlag)
                m_command.reset();
            else if (!m_command)
                m_command = byte;
            if (byte != kCsafeStopFlag)
                continue;
            ++m_requests;
            if (m_command != kCsafeGetStatus)
                ++m_otherRequests;
            if (!m_delay || m_answers == 0)
                continue;
            if (m_answers > 0)
                --m_answers;
            std::this_thread::sleep_for(*m_delay);
            const std::vector<uint8_t> reply = encodeCsafeFrame({ 0x01 }); // status: ready
            // A reply that nobody reads any more is no failure here; and no SIGPIPE for a
            // connection that the program has closed meanwhile.
            [[maybe_unused]] const ssize_t sent = m_listener >= 0
                ? ::send(m_line, reply.data(), reply.size(), MSG_NOSIGNAL)
                : ::write(m_line, reply.data(), reply.size());
        }
    }

    const std::optional<std::chrono::milliseconds> m_delay;
    const QString m_transport;
    int m_answers; // left to give; -1: no end; the thread's own
    std::optional<uint8_t> m_command; // of the request coming in; the thread's own
    int m_line = -1; // the terminal's master side, or the connection; the thread's own
    int m_listener = -1;
    QString m_path;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_requests { 0 };
    std::atomic<int> m_otherRequests { 0 };
    std::atomic<bool> m_accepting { true };
    std::thread m_thread;
};

// A session file in dir of a rower at steady power; its path, or nothing when it cannot be
// written.
QString steadySession(const QTemporaryDir &dir, int watts)
{
    QFile session(dir.filePath(QStringLiteral("session.txt")));
    if (!session.open(QIODevice::WriteOnly)
        || session.write("0," + QByteArray::number(watts) + "\n") < 0)
        return {};
    return session.fileName();
}

int openFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

QByteArray errorName(uint16_t code)
{
    char name[256] = {};
    tkcmdsetDDI_get_error_name(code, name, sizeof name);
    return name;
}

QByteArray errorText(uint16_t code)
{
    char text[256] = {};
    tkcmdsetDDI_get_error_text(code, text, sizeof text);
    return text;
}

// Discovery as the program makes it, repeated while the look for the monitor has not ended: a
// busy machine can take longer than the moment the call waits.
uint16_t discoverAnswered(uint16_t &count)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const uint16_t result = tkcmdsetDDI_discover_kv20s(kKV20, 0, &count);
        if (result != kMonitorTimeout || !errorText(result).contains(" so far; ")
            || timer.elapsed() > kProcessWaitMs)
            return result;
        QThread::msleep(20);
    }
}

} // namespace

// The library's CSAFE monitor against the monitor emulator on a pseudo-terminal, on the same
// serial line reached through a serial server on the network, and, where the behaviour is the
// same, on a monitor on USB.
class TestSerialMonitor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void discoveryAndIdentity_data() { transportTable(); }
    void discoveryAndIdentity();
    void pollReplies_data();
    void pollReplies();
    void faults_data();
    void faults();
    void discoveryFailuresExplainThemselves_data();
    void discoveryFailuresExplainThemselves();
    void portsStayWithTheirThreads_data() { lineTable(); }
    void portsStayWithTheirThreads();
    void lostConnectionNamesTheServer();
    void discoveryNeverWaitsForTheMonitor_data() { transportTable(); }
    void discoveryNeverWaitsForTheMonitor();
    void slowMonitorFoundByALaterDiscovery_data() { transportTable(); }
    void slowMonitorFoundByALaterDiscovery();
    void probeEndsWithTheMonitor_data() { transportTable(); }
    void probeEndsWithTheMonitor();
    void identityReadsNeverWaitForASilentMonitor_data() { transportTable(); }
    void identityReadsNeverWaitForASilentMonitor();
    void identityReadsNeverWaitForAConnection();
    void lateMonitorPlayed_data();
    void lateMonitorPlayed();
    void emulatorEndsWithACrashedTest();

private:
    void transportTable();
    void lineTable();
    void useSetting(const QByteArray &setting);
};

void TestSerialMonitor::init()
{
    installMonitorBackend(nullptr);
}

void TestSerialMonitor::cleanup()
{
    installMonitorBackend(nullptr);
    selectMonitor(std::nullopt);
}

void TestSerialMonitor::useSetting(const QByteArray &setting)
{
    selectMonitorChoice({ QString::fromLocal8Bit(setting), MonitorSource::Environment }, QString());
    QCOMPARE(tkcmdsetDDI_init(), kMonitorOk);
    QCOMPARE(tkcmdsetCSAFE_init_protocol(100), kMonitorOk);
}

void TestSerialMonitor::transportTable()
{
    QTest::addColumn<QString>("transport");
    for (const QString &transport : kStreamTransports)
        QTest::newRow(qPrintable(transport)) << transport;
}

void TestSerialMonitor::lineTable()
{
    QTest::addColumn<QString>("transport");
    for (const QString &transport : kTransports)
        QTest::newRow(qPrintable(transport)) << transport;
}

void TestSerialMonitor::discoveryAndIdentity()
{
    QFETCH(QString, transport);
    const Emulator emulator({}, transport);
    QVERIFY(!emulator.path().isEmpty());
    useSetting(emulator.setting());

    uint16_t count = 0;
    QCOMPARE(discoverAnswered(count), kMonitorOk);
    QCOMPARE(count, 1);
    // The status byte of the GetStatus reply: ready, no rowing yet.
    QCOMPARE(tkcmdsetCSAFE_get_status() & 0x0F, 1);

    char firmware[256] = {};
    char hardware[256] = {};
    char serialNumber[256] = {};
    QCOMPARE(tkcmdsetDDI_fw_version(0, firmware), kMonitorOk);
    QCOMPARE(tkcmdsetDDI_hw_version(0, hardware), kMonitorOk);
    QCOMPARE(tkcmdsetDDI_serial_number(0, serialNumber), kMonitorOk);
    QCOMPARE(QByteArray(firmware), QByteArray("1.4"));
    QCOMPARE(QByteArray(hardware), QByteArray("Manufacturer 80, CID 1, Model 20"));
    QCOMPARE(QByteArray(serialNumber), QByteArray("200000042"));
    QCOMPARE(tkcmdsetDDI_fw_version(1, firmware), kMonitorNoUnit);
}

void TestSerialMonitor::pollReplies_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("arguments");
    addRowsFor(kTransports, "standard frames", QStringList());
    addRowsFor(kTransports, "unsolicited status frames skipped", QStringList { "--unsolicited" });
    addRowsFor(kTransports, "extended frames", QStringList { "--extended" });
}

void TestSerialMonitor::pollReplies()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString session = steadySession(dir, 150);
    QVERIFY(!session.isEmpty());
    const Emulator emulator(arguments + QStringList { "--session", session }, transport);
    useSetting(emulator.setting());

    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
    QCOMPARE(poll(first), kMonitorOk);
    const uint16_t firstStatus = tkcmdsetCSAFE_get_status();
    QThread::msleep(300);
    QCOMPARE(poll(second), kMonitorOk);
    const uint16_t secondStatus = tkcmdsetCSAFE_get_status();

    QCOMPARE(second.size(), 19u);
    const std::vector<uint32_t> fixed = { 0x1A, 0x07, 0xA3, 0x05 };
    QCOMPARE(std::vector<uint32_t>(second.begin(), second.begin() + 4), fixed);
    QCOMPARE(second[9], 0xA6u);
    QCOMPARE(second[14], 0xB4u);
    // 150 W steady: power 150, pace (2.8 / 150)^(1/3) s per metre, and the distance moves on.
    QCOMPARE(second[16] | second[17] << 8, 150u);
    QCOMPARE(second[11] | second[12] << 8, 265u);
    const uint32_t before = first[4] | first[5] << 8 | first[6] << 16 | first[7] << 24;
    const uint32_t after = second[4] | second[5] << 8 | second[6] << 16 | second[7] << 24;
    QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    // In use; the frame toggle flips from one reply to the next.
    QCOMPARE(secondStatus & 0x0F, 5);
    QCOMPARE((firstStatus ^ secondStatus) & 0x80, 0x80);

    // The round trip of one poll, for the record.
    std::vector<qint64> times;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(poll(second), kMonitorOk);
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    qInfo("round trip of one poll: median %.2f ms, worst %.2f ms", times[25] / 1e6,
        times.back() / 1e6);
}

void TestSerialMonitor::faults_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text"); // how the text starts; @ stands for the device

    addTransportRows("silent", QString("silent"), int(kMonitorTimeout), QByteArray("TIMEOUT_ERR"),
        QString("No reply from @ within "));
    // Reports carry no serial line whose speed adds to the wait.
    addRowsFor(kTransports.filter(QStringLiteral("usb")), "silent", QString("silent"),
        int(kMonitorTimeout), QByteArray("TIMEOUT_ERR"), QString("No reply from @ within 100 ms"));
    addRowsFor(kTransports, "bad checksum", QString("bad-checksum"), int(kMonitorBadChecksum),
        QByteArray("CHECKSUM_ERR"),
        QString("The reply from @ has a checksum that does not match its contents"));
    addRowsFor(kTransports, "no stop flag", QString("no-stop-flag"), int(kMonitorNoStopFlag),
        QByteArray("FRAME_END_ERR"), QString("The reply from @ ended without its stop flag"));
    addRowsFor(kTransports, "garbled", QString("garbled"), int(kMonitorGarbled),
        QByteArray("GARBLED_ERR"), QString("@ sent bytes that form no frame and no reply within "));
    addRowsFor(kTransports, "too long", QString("too-long"), int(kMonitorReplyTooLong),
        QByteArray("REPLY_LENGTH_ERR"), QString("The reply was longer than the 64-element buffer"));
}

void TestSerialMonitor::faults()
{
    QFETCH(QString, transport);
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QByteArray, name);
    QFETCH(QString, text);

    // Two good polls of a rower at 100 W, then one bad answer, then good ones again.
    QTemporaryDir dir;
    const QString session = steadySession(dir, 100);
    QVERIFY(!session.isEmpty());
    const Emulator emulator(
        { "--fault", fault, "--after", "2", "--frames", "1", "--session", session }, transport);
    useSetting(emulator.setting());
    std::vector<uint32_t> reply;
    QCOMPARE(poll(reply), kMonitorOk);
    QCOMPARE(poll(reply), kMonitorOk);
    QCOMPARE(poll(reply), code);
    QCOMPARE(errorName(code), name);
    const QString description = QString::fromLocal8Bit(errorText(code));
    QVERIFY2(description.startsWith(text.replace('@', emulator.path())), qPrintable(description));
    if (code == kMonitorReplyTooLong)
        QCOMPARE(reply.size(), 64u);
    // Whatever the bad answer left on the line is gone before the next command.
    QCOMPARE(poll(reply), kMonitorOk);
    QCOMPARE(reply.size(), 19u);
    QCOMPARE(reply[16] | reply[17] << 8, 100u);
    if (const std::optional<int> reports = emulator.reportsReceived())
        QCOMPARE(*reports, 4);
    QCOMPARE(poll(reply), kMonitorOk);
}

void TestSerialMonitor::discoveryFailuresExplainThemselves_data()
{
    // "emulator": a silent emulator; "refused": a file the system refuses to open for writing;
    // HOST:closed: a loopback port that nothing listens on; @: a temporary folder.
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("errorRow"); // # stands for the device

    QTest::newRow("missing device")
        << "serial"
        << "@/ttyUSB9"
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot open #: No such file or "
           "directory";
    QTest::newRow("no permission") << "serial"
                                   << "refused"
                                   << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot "
                                      "open #: Permission denied";
    QTest::newRow("not a serial device")
        << "serial"
        << "@/plain"
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot open #: ";
    addTransportRows("silence", QString("emulator"),
        QString("T5Erg::Error (1): DISCOVERY_ERR No monitor found: no reply from # within "));
    QTest::newRow("nothing listening")
        << "tcp"
        << "127.0.0.1:closed"
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot connect to #: Connection "
           "refused";
    // Named in brackets; the system's reason depends on whether it has IPv6 at all.
    QTest::newRow("nothing listening on IPv6")
        << "tcp"
        << "[::1]:closed"
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot connect to #: ";
}

void TestSerialMonitor::discoveryFailuresExplainThemselves()
{
    QFETCH(QString, transport);
    QFETCH(QString, device);
    QFETCH(QString, errorRow);

    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    if (device == QLatin1String("refused")) {
        // Root may open any file, but not a read-only attribute of the kernel for writing.
        QFile locked(dir.filePath(QStringLiteral("locked")));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        QVERIFY(locked.setPermissions(QFileDevice::Permissions()));
        device = geteuid() == 0 ? QStringLiteral("/sys/kernel/uevent_seqnum") : locked.fileName();
        const int probe = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (probe >= 0 || errno != EACCES) {
            if (probe >= 0)
                ::close(probe);
            QSKIP("no file here that the system refuses to open");
        }
    }

    const Emulator emulator({ "--fault", "silent" }, transport);
    if (device == QLatin1String("emulator"))
        device = emulator.path();
    if (device.endsWith(QLatin1String(":closed"))) {
        // The port of an emulator that has ended: free, and nothing listens on it.
        Emulator ended({}, transport);
        ended.stop();
        device.replace(QLatin1String("closed"), QString::number(ended.port()));
    }
    device.replace('@', dir.path());
    errorRow.replace('#', device);
    selectMonitorChoice({ QString::fromLocal8Bit(transport.toLatin1() + ':' + device.toLocal8Bit()),
                            MonitorSource::Environment },
        QString());

    T5Logger logger;
    logger.open(dir.filePath(QStringLiteral("debug.html")));
    T5Erg erg;
    erg.init(true, &logger);
    // The look has ended before the program's discovery, which reports it.
    uint16_t count = 0;
    discoverAnswered(count);
    erg.discoverMonitors();
    QVERIFY(!erg.monitorFound());

    QList<LogRow> rows;
    QString error;
    QVERIFY2(
        readLogRows(dir.filePath(QStringLiteral("debug.html")), rows, error), qPrintable(error));
    const QStringList texts = rowTexts(rows);
    QCOMPARE(texts.size(), 5);
    QVERIFY2(texts[3].startsWith(errorRow), qPrintable(texts[3]));
    QCOMPARE(texts[4], QStringLiteral("T5Erg::0 KV20s and 0 KV30s discovered | &nbsp;"));
}

void TestSerialMonitor::portsStayWithTheirThreads()
{
    QFETCH(QString, transport);
    const Emulator emulator({}, transport);
    useSetting(emulator.setting());
    uint16_t count = 0;
    QCOMPARE(discoverAnswered(count), kMonitorOk);

    // The thread's port is closed when the thread ends, so the device is free again for this
    // thread in between, and the thread can run again.
    PollingThread thread(3);
    for (int round = 0; round < 2; ++round) {
        thread.start();
        QVERIFY(thread.wait(kProcessWaitMs));
        QCOMPARE(thread.results(), QList<uint16_t>({ 0, 0, 0 }));
        QCOMPARE(discoverAnswered(count), kMonitorOk);
    }
    // A command here opens a port that stays with this thread; the other thread may not use the
    // device meanwhile.
    std::vector<uint32_t> reply;
    QCOMPARE(poll(reply), kMonitorOk);
    thread.start();
    QVERIFY(thread.wait(kProcessWaitMs));
    QCOMPARE(thread.results(),
        QList<uint16_t>({ kMonitorLinkFailed, kMonitorLinkFailed, kMonitorLinkFailed }));
}

void TestSerialMonitor::lostConnectionNamesTheServer()
{
    auto emulator = std::make_unique<Emulator>(QStringList(), QStringLiteral("tcp"));
    const int port = emulator->port();
    QVERIFY(port > 0);
    const QByteArray server = "127.0.0.1:" + QByteArray::number(port);
    useSetting(emulator->setting());
    std::vector<uint32_t> reply;
    QCOMPARE(poll(reply), kMonitorOk);

    // The server goes away under the open connection, and then refuses new ones.
    emulator->stop();
    const QByteArray lost = "Lost the connection to " + server + ": ";
    const QByteArray refused = "Cannot connect to " + server + ": Connection refused";
    for (const QByteArray &text : { lost, refused }) {
        QCOMPARE(poll(reply), kMonitorLinkFailed);
        QCOMPARE(errorName(kMonitorLinkFailed), QByteArray("LINK_ERR"));
        QVERIFY2(errorText(kMonitorLinkFailed).startsWith(text),
            errorText(kMonitorLinkFailed).constData());
    }

    // Back on the same port: the next command connects anew.
    emulator = std::make_unique<Emulator>(QStringList(), QStringLiteral("tcp"), port);
    QCOMPARE(emulator->port(), port);
    QCOMPARE(poll(reply), kMonitorOk);
    QCOMPARE(reply.size(), 19u);
}

void TestSerialMonitor::discoveryNeverWaitsForTheMonitor()
{
    QFETCH(QString, transport);
    const SlowMonitor silent(std::nullopt, transport);
    QVERIFY(!silent.path().isEmpty());
    // A timeout far longer than the program's: waiting for it would show at once.
    selectMonitorChoice(
        { QString::fromLocal8Bit(silent.setting()), MonitorSource::Environment }, QString());
    QCOMPARE(tkcmdsetDDI_init(), kMonitorOk);
    QCOMPARE(tkcmdsetCSAFE_init_protocol(1000), kMonitorOk);

    // Three discoveries as the program makes them, a KV20 and a KV30 each, 200 ms apart.
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        uint16_t count = 99;
        QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorTimeout);
        QCOMPARE(
            tkcmdsetDDI_discover_kv20s("Tarvelo Kinoview 30 (KV30)", 0, &count), kMonitorTimeout);
        QVERIFY2(timer.elapsed() < 400, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(count, 99);
        QVERIFY2(
            errorText(kMonitorTimeout).startsWith("No reply from " + silent.path().toLocal8Bit()),
            errorText(kMonitorTimeout).constData());
        QThread::msleep(200);
    }
    // The request went out, and went on being listened for in the background.
    QVERIFY(silent.requests() >= 1);
}

void TestSerialMonitor::slowMonitorFoundByALaterDiscovery()
{
    QFETCH(QString, transport);
    const SlowMonitor slow(std::chrono::milliseconds(1000), transport);
    QVERIFY(!slow.path().isEmpty());
    useSetting(slow.setting());

    uint16_t count = 0;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorTimeout);
    QVERIFY2(timer.elapsed() < 400, qPrintable(QString::number(timer.elapsed())));
    // The program discovers every few seconds; here, every 100 ms. A success is told once.
    uint16_t result = kMonitorTimeout;
    while (result == kMonitorTimeout && timer.elapsed() < 5000) {
        QThread::msleep(100);
        result = tkcmdsetDDI_discover_kv20s(kKV20, 0, &count);
    }
    QCOMPARE(result, kMonitorOk);
    QCOMPARE(count, 1);
    QCOMPARE(tkcmdsetCSAFE_get_status() & 0x0F, 1);
    QVERIFY2(timer.elapsed() >= 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(slow.requests(), 1);
}

void TestSerialMonitor::probeEndsWithTheMonitor()
{
    QFETCH(QString, transport);
    const int filesBefore = openFileCount();
    {
        const SlowMonitor silent(std::nullopt, transport);
        useSetting(silent.setting());
        uint16_t count = 0;
        QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorTimeout);
        QTRY_COMPARE(silent.requests(), 1);
        // Another monitor replaces this one while its look still listens: the look ends, its
        // thread is joined and its port closed before the monitor is gone.
        QElapsedTimer timer;
        timer.start();
        selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
        QCOMPARE(tkcmdsetDDI_init(), kMonitorOk);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    }
    QCOMPARE(openFileCount(), filesBefore);
}

void TestSerialMonitor::identityReadsNeverWaitForASilentMonitor()
{
    QFETCH(QString, transport);
    // Answers the first look, and then nothing: found once, and the count of monitors stays.
    const SlowMonitor monitor(std::chrono::milliseconds(0), transport, 1);
    QVERIFY(!monitor.path().isEmpty());
    selectMonitorChoice(
        { QString::fromLocal8Bit(monitor.setting()), MonitorSource::Environment }, QString());

    QTemporaryDir dir;
    T5Logger logger;
    logger.open(dir.filePath(QStringLiteral("debug.html")));
    T5Erg erg;
    erg.init(true, &logger);

    // Rounds of discovery with the debug log, as the window's timer makes them, each a while
    // after the look before it has given up. The first or, on a busy machine, the second finds
    // the monitor.
    constexpr int kRounds = 4;
    qint64 longest = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        erg.discoverMonitors();
        longest = std::max(longest, timer.elapsed());
        QThread::msleep(2000);
    }
    qInfo("longest discovery with the debug log: %lld ms", static_cast<long long>(longest));
    QVERIFY(!erg.monitorFound());
    // The first identity read finds the monitor silent; no later one asks it again, and none
    // waits for a look that is still listening.
    QCOMPARE(monitor.otherRequests(), 1);

    // The rows stay: the three identity rows in each round, empty.
    QList<LogRow> rows;
    QString error;
    QVERIFY2(
        readLogRows(dir.filePath(QStringLiteral("debug.html")), rows, error), qPrintable(error));
    const QStringList texts = rowTexts(rows);
    const int rounds = int(texts.count(QStringLiteral("KV Firmware Version: | FW: ")));
    QVERIFY2(rounds >= kRounds - 1, qPrintable(texts.join('\n')));
    QCOMPARE(texts.count(QStringLiteral("KV Hardware Version: | HW: ")), rounds);
    QCOMPARE(texts.count(QStringLiteral("KV Serial Number: | SN: ")), rounds);
}

void TestSerialMonitor::identityReadsNeverWaitForAConnection()
{
    SlowMonitor server(std::chrono::milliseconds(0), QStringLiteral("tcp"));
    useSetting(server.setting());
    uint16_t count = 0;
    QCOMPARE(discoverAnswered(count), kMonitorOk);

    // The server takes no more connections, and connections fill its queue: the next one waits
    // for the server until its time runs out.
    server.stopAccepting();
    std::vector<int> waiting;
    const auto closeWaiting = qScopeGuard([&waiting] {
        for (const int fd : waiting)
            ::close(fd);
    });
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(server.path().section(':', -1).toUInt()));
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        waiting.push_back(fd);
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }

    // The identity read gives up on its connection long before the connection does, and the
    // next ones do not try again.
    char firmware[256] = {};
    char serialNumber[256] = {};
    QCOMPARE(tkcmdsetDDI_fw_version(0, firmware), kMonitorTimeout);
    QVERIFY2(
        errorText(kMonitorTimeout).startsWith("No identity from " + server.path().toLocal8Bit()),
        errorText(kMonitorTimeout).constData());
    QCOMPARE(tkcmdsetDDI_serial_number(0, serialNumber), kMonitorTimeout);
    QVERIFY2(
        errorText(kMonitorTimeout).startsWith("No identity from " + server.path().toLocal8Bit()),
        errorText(kMonitorTimeout).constData());
}

void TestSerialMonitor::lateMonitorPlayed_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("found");
    // A serial server behind a busy network: every answer in time for the next poll, but late.
    addTransportRows("answers 450 ms late", QStringList { "--delay", "450" }, true);
    addTransportRows("silent", QStringList { "--fault", "silent" }, false);
}

void TestSerialMonitor::lateMonitorPlayed()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, arguments);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QString session = steadySession(dir, 150);
    QVERIFY(!session.isEmpty());
    const Emulator emulator(arguments + QStringList { "--session", session }, transport);
    QVERIFY(!emulator.path().isEmpty());
    selectMonitorChoice(
        { QString::fromLocal8Bit(emulator.setting()), MonitorSource::Environment }, QString());

    T5Logger logger;
    logger.open(dir.filePath(QStringLiteral("debug.html")));
    T5Erg erg;
    erg.init(true, &logger);
    // Searches with the debug log, as the window makes them between its ticks, until the monitor
    // is found; none of them keeps the window waiting for the monitor's replies.
    qint64 longest = 0;
    for (int search = 0; search < 16 && !erg.monitorFound(); ++search) {
        QElapsedTimer timer;
        timer.start();
        erg.discoverMonitors();
        longest = std::max(longest, timer.elapsed());
        QThread::msleep(500);
    }
    qInfo("longest search: %lld ms", static_cast<long long>(longest));
    QVERIFY2(longest < 400, qPrintable(QString::number(longest)));
    QCOMPARE(erg.monitorFound(), found);
    if (!found)
        return;

    QList<LogRow> rows;
    QString error;
    QVERIFY2(
        readLogRows(dir.filePath(QStringLiteral("debug.html")), rows, error), qPrintable(error));
    const QStringList texts = rowTexts(rows);
    QVERIFY2(texts.contains(QStringLiteral("KV Firmware Version: | FW: 1.4")),
        qPrintable(texts.join('\n')));
    QVERIFY(texts.contains(
        QStringLiteral("KV Hardware Version: | HW: Manufacturer 80, CID 1, Model 20")));
    QVERIFY(texts.contains(QStringLiteral("KV Serial Number: | SN: 200000042")));

    // Polled on the window's ticks: each reply lands in time for a tick, and none is given up.
    QVERIFY(erg.launchPollThread());
    constexpr int kTicks = 8;
    for (int tick = 0; tick < kTicks; ++tick) {
        erg.pollThread.noteTick();
        QThread::msleep(500);
    }
    QVERIFY(!erg.pollThread.hasFailed());
    QCOMPARE(erg.pollThread.power(), 150u);
    QVERIFY2(erg.pollThread.replyCount() >= kTicks - 3,
        qPrintable(QString::number(erg.pollThread.replyCount())));
    erg.shutDown();
}

void TestSerialMonitor::emulatorEndsWithACrashedTest()
{
    QProcess test;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCrashWithEmulator), QStringLiteral("1"));
    test.setProcessEnvironment(environment);
    test.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(test.waitForFinished(kProcessWaitMs));
    QCOMPARE(test.exitStatus(), QProcess::CrashExit);
    const qint64 emulator = test.readAllStandardOutput().trimmed().toLongLong();
    QVERIFY(emulator > 0);
    const auto stillRunning = qScopeGuard([emulator] {
        if (isRunning(emulator))
            ::kill(pid_t(emulator), SIGTERM);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(emulator), kProcessWaitMs);
}

// QTEST_GUILESS_MAIN, with the child's part of emulatorEndsWithACrashedTest first.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kCrashWithEmulator))
        return crashWithEmulator(argc, argv);
    QCoreApplication application(argc, argv);
    TestSerialMonitor test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serialmonitor.moc"
