#include "erg/monitorapi.h"
#include "erg/t5erg.h"
#include "log/t5logger.h"
#include "logrows.h"
#include "monitorlib/csafeframe.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kProcessWaitMs = 10000;
constexpr uint32_t kPoll[] = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
constexpr const char *kKV20 = "Tarvelo Kinoview 20 (KV20)";

// powerhold-emulator on a pseudo-terminal of its own, for as long as the object lives, and never
// longer than this test program: the system ends it when the thread that started it ends, so a
// test that crashes leaves no emulator behind. What it writes to standard error (a sanitizer's
// report among it) goes to the test's own.
class Emulator
{
public:
    explicit Emulator(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const pid_t parent = ::getpid();
        m_process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The test may have ended before the request was made.
            if (::getppid() != parent)
                ::_exit(1);
        });
        m_process.start(QStringLiteral(POWERHOLD_EMULATOR), arguments);
        if (m_process.waitForReadyRead(kProcessWaitMs) && m_process.canReadLine())
            m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~Emulator()
    {
        m_process.terminate();
        m_process.waitForFinished(kProcessWaitMs);
        // Asked to stop, the emulator ends with status 0; anything else (a sanitizer's finding)
        // fails the test that used it.
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            QTest::qFail(qPrintable(QStringLiteral("powerhold-emulator ended with status %1")
                                        .arg(m_process.exitCode())),
                __FILE__, __LINE__);
    }
    QString path() const { return m_path; }
    QByteArray setting() const { return "serial:" + m_path.toLocal8Bit(); }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_path;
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

// A monitor on a pseudo-terminal of the test's own that answers each status request after a
// delay, or never.
class PtyMonitor
{
public:
    explicit PtyMonitor(std::optional<std::chrono::milliseconds> delay)
        : m_delay(delay)
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_path = QString::fromLocal8Bit(ptsname(m_master));
        m_thread = std::thread([this] { answer(); });
    }
    ~PtyMonitor()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path() const { return m_path; }
    QByteArray setting() const { return "serial:" + m_path.toLocal8Bit(); }
    int requests() const { return m_requests; }

private:
    void answer()
    {
        while (!m_stop) {
            pollfd wait { m_master, POLLIN, 0 };
            uint8_t byte = 0;
            // With no side of the terminal open, the master reads as hung up: wait a moment.
            if (poll(&wait, 1, 10) <= 0 || (wait.revents & POLLIN) == 0
                || ::read(m_master, &byte, 1) != 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (byte != kCsafeStopFlag)
                continue;
            ++m_requests;
            if (!m_delay)
                continue;
            std::this_thread::sleep_for(*m_delay);
            const std::vector<uint8_t> reply = encodeCsafeFrame({ 0x01 }); // status: ready
            if (::write(m_master, reply.data(), reply.size()) < 0)
                continue;
        }
    }

    const std::optional<std::chrono::milliseconds> m_delay;
    int m_master = -1;
    QString m_path;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_requests { 0 };
    std::thread m_thread;
};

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

uint16_t poll(std::vector<uint32_t> &reply)
{
    uint32_t buffer[64] = {};
    uint16_t length = 0;
    const uint16_t result = tkcmdsetCSAFE_command(0, 5, kPoll, &length, buffer);
    reply.assign(
        buffer, buffer + (result == kMonitorOk || result == kMonitorReplyTooLong ? length : 0));
    return result;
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

// Sends polls from a thread of its own, as the program's poll thread does.
class PollingThread : public QThread
{
public:
    explicit PollingThread(int polls)
        : m_polls(polls)
    {
    }
    QList<uint16_t> results() const { return m_results; }

protected:
    void run() override
    {
        m_results.clear();
        for (int i = 0; i < m_polls; ++i) {
            std::vector<uint32_t> reply;
            m_results.append(poll(reply));
        }
    }

private:
    const int m_polls;
    QList<uint16_t> m_results; // read only after wait()
};

} // namespace

// The library's serial backend against the monitor emulator on a pseudo-terminal.
class TestSerialMonitor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void discoveryAndIdentity();
    void pollReplies_data();
    void pollReplies();
    void faults_data();
    void faults();
    void discoveryFailuresExplainThemselves_data();
    void discoveryFailuresExplainThemselves();
    void portsStayWithTheirThreads();
    void discoveryNeverWaitsForTheMonitor();
    void slowMonitorFoundByALaterDiscovery();
    void probeEndsWithTheMonitor();
    void emulatorEndsWithACrashedTest();

private:
    void useSetting(const QByteArray &setting);
};

void TestSerialMonitor::init()
{
    installMonitorBackend(nullptr);
}

void TestSerialMonitor::cleanup()
{
    installMonitorBackend(nullptr);
    qunsetenv("POWERHOLD_MONITOR");
}

void TestSerialMonitor::useSetting(const QByteArray &setting)
{
    qputenv("POWERHOLD_MONITOR", setting);
    QCOMPARE(tkcmdsetDDI_init(), kMonitorOk);
    QCOMPARE(tkcmdsetCSAFE_init_protocol(100), kMonitorOk);
}

void TestSerialMonitor::discoveryAndIdentity()
{
    const Emulator emulator({});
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
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("standard frames") << QStringList();
    QTest::newRow("unsolicited status frames skipped") << QStringList { "--unsolicited" };
    QTest::newRow("extended frames") << QStringList { "--extended" };
}

void TestSerialMonitor::pollReplies()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QFile session(dir.filePath(QStringLiteral("session.txt")));
    QVERIFY(session.open(QIODevice::WriteOnly));
    session.write("0,150\n");
    session.close();
    const Emulator emulator(arguments + QStringList { "--session", session.fileName() });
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
}

void TestSerialMonitor::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text"); // how the text starts; @ stands for the device

    QTest::newRow("silent") << "silent" << int(kMonitorTimeout) << QByteArray("TIMEOUT_ERR")
                            << "No reply from @ within ";
    QTest::newRow("bad checksum")
        << "bad-checksum" << int(kMonitorBadChecksum) << QByteArray("CHECKSUM_ERR")
        << "The reply from @ has a checksum that does not match its contents";
    QTest::newRow("no stop flag") << "no-stop-flag" << int(kMonitorNoStopFlag)
                                  << QByteArray("FRAME_END_ERR")
                                  << "The reply from @ ended without its stop flag";
    QTest::newRow("garbled") << "garbled" << int(kMonitorGarbled) << QByteArray("GARBLED_ERR")
                             << "@ sent bytes that form no frame and no reply within ";
    QTest::newRow("too long") << "too-long" << int(kMonitorReplyTooLong)
                              << QByteArray("REPLY_LENGTH_ERR")
                              << "The reply was longer than the 64-element buffer";
}

void TestSerialMonitor::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QByteArray, name);
    QFETCH(QString, text);

    // Two good polls, then one bad answer, then good ones again.
    const Emulator emulator({ "--fault", fault, "--after", "2", "--frames", "1" });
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
    QCOMPARE(poll(reply), kMonitorOk);
}

void TestSerialMonitor::discoveryFailuresExplainThemselves_data()
{
    // "emulator": a silent emulator; "refused": a file the system refuses to open for writing;
    // @: a temporary folder.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("errorRow"); // # stands for the device

    QTest::newRow("missing device")
        << "@/ttyUSB9"
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot open #: No such file or "
           "directory";
    QTest::newRow("no permission") << "refused"
                                   << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot "
                                      "open #: Permission denied";
    QTest::newRow("not a serial device")
        << "@/plain"
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot open #: ";
    QTest::newRow("silence") << "emulator"
                             << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: no reply from # "
                                "within ";
}

void TestSerialMonitor::discoveryFailuresExplainThemselves()
{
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

    const Emulator emulator({ "--fault", "silent" });
    if (device == QLatin1String("emulator"))
        device = emulator.path();
    device.replace('@', dir.path());
    errorRow.replace('#', device);
    qputenv("POWERHOLD_MONITOR", "serial:" + device.toLocal8Bit());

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
    const Emulator emulator({});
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

void TestSerialMonitor::discoveryNeverWaitsForTheMonitor()
{
    const PtyMonitor silent(std::nullopt);
    QVERIFY(!silent.path().isEmpty());
    // A timeout far longer than the program's: waiting for it would show at once.
    qputenv("POWERHOLD_MONITOR", silent.setting());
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
        QVERIFY2(errorText(kMonitorTimeout).startsWith("No reply from " + silent.setting().mid(7)),
            errorText(kMonitorTimeout).constData());
        QThread::msleep(200);
    }
    // The request went out, and went on being listened for in the background.
    QVERIFY(silent.requests() >= 1);
}

void TestSerialMonitor::slowMonitorFoundByALaterDiscovery()
{
    const PtyMonitor slow(std::chrono::milliseconds(1000));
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
    const int filesBefore = openFileCount();
    {
        const PtyMonitor silent(std::nullopt);
        useSetting(silent.setting());
        uint16_t count = 0;
        QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorTimeout);
        QTRY_COMPARE(silent.requests(), 1);
        // Another monitor replaces this one while its look still listens: the look ends, its
        // thread is joined and its port closed before the monitor is gone.
        QElapsedTimer timer;
        timer.start();
        qputenv("POWERHOLD_MONITOR", "none");
        QCOMPARE(tkcmdsetDDI_init(), kMonitorOk);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    }
    QCOMPARE(openFileCount(), filesBefore);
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
