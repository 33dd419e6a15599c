// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitorchoice.h"
#include "erg/monitorapi.h"
#include "erg/t5erg.h"
#include "log/t5logger.h"
#include "logrows.h"
#include "monitorlib/backendfactory.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"
#include "monitorlib/usb/usbmonitor.h"
#include "pollingthread.h"
#include "usbtestbed.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kThreadWaitMs = 10000;
constexpr const char *kKV20 = "Tarvelo Kinoview 20 (KV20)";
constexpr uid_t kNobody = 65534;

QByteArray errorName(uint16_t code)
{
    char name[256] = {};
    tkcmdsetDDI_get_error_name(code, name, sizeof name);
    return name;
}

QString errorText(uint16_t code)
{
    char text[256] = {};
    tkcmdsetDDI_get_error_text(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

uint32_t watts(const std::vector<uint32_t> &reply)
{
    return reply.size() == 19 ? reply[16] | reply[17] << 8 : 0;
}

RowingSession steady(int watts)
{
    std::string error;
    return *RowingSession::parse("0," + std::to_string(watts) + "\n", error);
}

EmulatorOptions faulty(EmulatorFault fault, int after, int frames)
{
    EmulatorOptions options;
    options.fault = fault;
    options.faultAfter = after;
    options.faultFrames = frames;
    return options;
}

// How many files this process holds open on the terminal that stands in for a node.
int handlesOn(const std::filesystem::path &terminal)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == terminal)
            ++count;
    }
    return count;
}

} // namespace

// The library's USB backend through udev's enumeration and the real hidraw calls, against HID
// devices on umockdev's test bed that the monitor emulator's engine answers: what is USB's own.
// Polls and their faults run in tst_serialmonitor, over every line.
class TestUsbMonitor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void discoveryTouchesOnlyMonitors_data();
    void discoveryTouchesOnlyMonitors();
    void autoPrefersAMonitorOnUsb_data();
    void autoPrefersAMonitorOnUsb();
    void identity();
    void unitAddressesInPathOrder();
    void frameTooLongForAnyReport();
    void unpluggedAndPluggedBackIn();
    void discoveryFailuresExplainThemselves_data();
    void discoveryFailuresExplainThemselves();
    void handlesStayWithTheirThreadsAndAreClosed();
    void nodesAreCheckedThroughTheirHandle_data();
    void nodesAreCheckedThroughTheirHandle();

private:
    void useSetting(const QByteArray &setting);
    std::unique_ptr<UsbTestbed> m_testbed;
};

void TestUsbMonitor::init()
{
    installMonitorBackend(nullptr);
    m_testbed = std::make_unique<UsbTestbed>();
}

void TestUsbMonitor::cleanup()
{
    installMonitorBackend(nullptr);
    selectMonitor(std::nullopt);
    m_testbed.reset();
}

void TestUsbMonitor::useSetting(const QByteArray &setting)
{
    selectMonitorChoice({ QString::fromLocal8Bit(setting), MonitorSource::Environment }, QString());
    QCOMPARE(tkcmdsetDDI_init(), kMonitorOk);
    QCOMPARE(tkcmdsetCSAFE_init_protocol(100), kMonitorOk);
}

void TestUsbMonitor::discoveryTouchesOnlyMonitors_data()
{
    QTest::addColumn<QList<int>>("monitors"); // node numbers
    QTest::addColumn<QList<int>>("keyboards");
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("attached");

    QTest::newRow("a monitor beside a keyboard")
        << QList<int> { 1 } << QList<int> { 0 } << QByteArray("usb") << int(kMonitorOk) << 1
        << QStringList { "/dev/hidraw1" };
    QTest::newRow("two monitors, in path order")
        << QList<int> { 10, 2 } << QList<int> { 0 } << QByteArray("usb") << int(kMonitorOk) << 2
        << QStringList { "/dev/hidraw2", "/dev/hidraw10" };
    QTest::newRow("a keyboard alone") << QList<int>() << QList<int> { 0 } << QByteArray("usb")
                                      << int(kMonitorPortMissing) << 0 << QStringList();
    QTest::newRow("a keyboard by its node")
        << QList<int> { 1 } << QList<int> { 0 } << QByteArray("usb:/dev/hidraw0")
        << int(kMonitorNoUnit) << 0 << QStringList { "/dev/hidraw1" };
    QTest::newRow("a monitor by its node")
        << QList<int> { 1 } << QList<int> { 0 } << QByteArray("usb:/dev/hidraw1") << int(kMonitorOk)
        << 1 << QStringList { "/dev/hidraw1" };
    QTest::newRow("a missing node")
        << QList<int>() << QList<int>() << QByteArray("usb:/dev/hidraw7")
        << int(kMonitorPortMissing) << 0 << QStringList();
}

void TestUsbMonitor::discoveryTouchesOnlyMonitors()
{
    QFETCH(QList<int>, monitors);
    QFETCH(QList<int>, keyboards);
    QFETCH(QByteArray, setting);
    QFETCH(int, result);
    QFETCH(int, count);
    QFETCH(QStringList, attached);

    std::vector<std::string> keyboardNodes;
    for (const int number : keyboards)
        keyboardNodes.push_back(m_testbed->addKeyboard(number));
    for (const int number : monitors)
        m_testbed->addMonitor(number, steady(100), {});
    useSetting(setting);

    QStringList found;
    for (const std::string &node : UsbMonitor::attachedMonitors())
        found.append(QString::fromStdString(node));
    QCOMPARE(found, attached);

    uint16_t discovered = 99;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(int(tkcmdsetDDI_discover_kv20s(kKV20, 0, &discovered)), result);
    // It runs on the GUI thread: enumeration, descriptors and an open, no exchange.
    qInfo("discovery took %.2f ms", timer.nsecsElapsed() / 1e6);
    if (result == kMonitorOk)
        QCOMPARE(int(discovered), count);
    // Asking a keyboard for its identity or sending it a command writes nothing to it either.
    char text[256] = {};
    tkcmdsetDDI_serial_number(0, text);
    std::vector<uint32_t> reply;
    poll(reply);
    for (const std::string &node : keyboardNodes)
        QCOMPARE(m_testbed->bytesReceived(node), std::size_t(0));
}

void TestUsbMonitor::autoPrefersAMonitorOnUsb_data()
{
    QTest::addColumn<bool>("monitor");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("simulated");

    QTest::newRow("a monitor beside a keyboard")
        << true << "the monitor on USB at /dev/hidraw1" << false;
    QTest::newRow("a keyboard alone")
        << false << "no monitor on USB, so the simulated rower" << true;
}

void TestUsbMonitor::autoPrefersAMonitorOnUsb()
{
    QFETCH(bool, monitor);
    QFETCH(QString, detail);
    QFETCH(bool, simulated);

    m_testbed->addKeyboard(0);
    if (monitor)
        m_testbed->addMonitor(1, steady(100), {});
    const BackendChoice choice = chooseMonitorBackend("auto", "the default monitor auto");
    QVERIFY(choice.backend);
    QCOMPARE(QString::fromStdString(choice.detail), detail);
    QCOMPARE(choice.backend->simulated(), simulated);
}

namespace {

// An identity read as the program makes it, repeated while the read it started is still under
// way: a monitor that does not answer at once gives its identity to a later call.
uint16_t identityAnswered(uint16_t (*read)(uint16_t, char *), uint16_t unit, char *text)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const uint16_t result = read(unit, text);
        char description[256] = {};
        tkcmdsetDDI_get_error_text(result, description, sizeof description);
        if (result != kMonitorTimeout || !QByteArray(description).contains(" so far; ")
            || timer.elapsed() > 10000)
            return result;
        QThread::msleep(20);
    }
}

} // namespace

void TestUsbMonitor::identity()
{
    const std::string node = m_testbed->addMonitor(0, steady(100), {});
    const std::string silent
        = m_testbed->addMonitor(1, steady(100), faulty(EmulatorFault::Silent, 0, -1));
    useSetting("usb");
    uint16_t count = 0;
    QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorOk);
    QCOMPARE(count, 2);

    // The monitor's own answers; where a monitor does not answer, its USB strings.
    struct Expected
    {
        uint16_t unit;
        QByteArray firmware, hardware, serialNumber;
    };
    for (const Expected &expected :
        { Expected { 0, "1.4", "Manufacturer 80, CID 1, Model 20", "200000042" },
            Expected { 1, "1.04", "Powerhold Tests Test Rowing Monitor", "USB-1" } }) {
        char firmware[256] = {};
        char hardware[256] = {};
        char serialNumber[256] = {};
        QCOMPARE(identityAnswered(tkcmdsetDDI_fw_version, expected.unit, firmware), kMonitorOk);
        QCOMPARE(tkcmdsetDDI_hw_version(expected.unit, hardware), kMonitorOk);
        QCOMPARE(tkcmdsetDDI_serial_number(expected.unit, serialNumber), kMonitorOk);
        QCOMPARE(QByteArray(firmware), expected.firmware);
        QCOMPARE(QByteArray(hardware), expected.hardware);
        QCOMPARE(QByteArray(serialNumber), expected.serialNumber);
    }
    char firmware[256] = {};
    QCOMPARE(tkcmdsetDDI_fw_version(2, firmware), kMonitorNoUnit);
    // One version request serves both versions.
    QCOMPARE(m_testbed->reportsReceived(node), 2);
}

void TestUsbMonitor::unitAddressesInPathOrder()
{
    m_testbed->addMonitor(10, steady(200), {});
    m_testbed->addMonitor(2, steady(100), {});
    useSetting("usb");
    std::vector<uint32_t> reply;
    for (const auto &[unit, expected] : { std::pair { 0, 100u }, { 1, 200u }, { 0, 100u } }) {
        QCOMPARE(poll(reply, uint16_t(unit)), kMonitorOk);
        QCOMPARE(watts(reply), expected);
    }
    QCOMPARE(poll(reply, 2), kMonitorNoUnit);
    QCOMPARE(errorText(kMonitorNoUnit),
        QStringLiteral("No USB rowing monitor at unit address 2: 2 attached"));
}

void TestUsbMonitor::frameTooLongForAnyReport()
{
    const std::string node = m_testbed->addMonitor(0, steady(100), {});
    useSetting("usb");
    // 60 flag values, each stuffed into two bytes: 123 bytes with the checksum and the flags.
    const std::vector<uint32_t> flags(60, 0xF1);
    uint32_t buffer[64] = {};
    uint16_t length = 0;
    QCOMPARE(tkcmdsetCSAFE_command(0, uint16_t(flags.size()), flags.data(), &length, buffer),
        kMonitorFrameTooLong);
    QCOMPARE(errorName(kMonitorFrameTooLong), QByteArray("FRAME_LENGTH_ERR"));
    QCOMPARE(errorText(kMonitorFrameTooLong),
        QStringLiteral("The frame of 123 bytes for %1 is longer than the largest report of 120 "
                       "bytes")
            .arg(QString::fromStdString(node)));
    QCOMPARE(m_testbed->reportsReceived(node), 0);
    std::vector<uint32_t> reply;
    QCOMPARE(poll(reply), kMonitorOk);
}

void TestUsbMonitor::unpluggedAndPluggedBackIn()
{
    const std::string node = m_testbed->addMonitor(0, steady(120), {});
    useSetting("usb");
    uint16_t count = 0;
    QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorOk);

    // Polls from a thread of their own, as in a challenge: the monitor goes away between them.
    PollingThread thread(2);
    thread.start();
    QVERIFY(thread.wait(kThreadWaitMs));
    QCOMPARE(thread.results(), QList<uint16_t>({ 0, 0 }));
    m_testbed->remove(node);
    thread.start();
    QVERIFY(thread.wait(kThreadWaitMs));
    QCOMPARE(thread.results(), QList<uint16_t>({ kMonitorPortMissing, kMonitorPortMissing }));
    QCOMPARE(errorText(kMonitorPortMissing), QStringLiteral("No USB rowing monitor is attached"));
    QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorPortMissing);

    // Back in, under the next free node: found again with no restart.
    const std::string again = m_testbed->addMonitor(1, steady(90), {});
    QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorOk);
    std::vector<uint32_t> reply;
    QCOMPARE(poll(reply), kMonitorOk);
    QCOMPARE(watts(reply), 90u);

    // Pulled out while this thread holds its handle: the next command finds silence, the one
    // after that the missing monitor.
    m_testbed->remove(again);
    QCOMPARE(poll(reply), kMonitorTimeout);
    QCOMPARE(poll(reply), kMonitorPortMissing);
    m_testbed->addMonitor(2, steady(80), {});
    QCOMPARE(poll(reply), kMonitorOk);
    QCOMPARE(watts(reply), 80u);
}

void TestUsbMonitor::discoveryFailuresExplainThemselves_data()
{
    QTest::addColumn<QString>("devices"); // m: a monitor on hidraw0, k: a keyboard there
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<bool>("refused"); // the monitor's node refuses this user
    QTest::addColumn<QString>("errorRow");

    QTest::newRow("nothing attached")
        << "" << QByteArray("usb") << false
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: no USB rowing monitor is attached";
    QTest::newRow("a keyboard by its node")
        << "k" << QByteArray("usb:/dev/hidraw0") << false
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: /dev/hidraw0 is not a rowing "
           "monitor: its report descriptor does not declare a monitor's reports";
    QTest::newRow("a missing node")
        << "" << QByteArray("usb:/dev/hidraw5") << false
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot open /dev/hidraw5: No such "
           "file or directory";
    QTest::newRow("no permission")
        << "m" << QByteArray("usb") << true
        << "T5Erg::Error (1): DISCOVERY_ERR No monitor found: cannot open /dev/hidraw0: "
           "Permission denied";
}

void TestUsbMonitor::discoveryFailuresExplainThemselves()
{
    QFETCH(QString, devices);
    QFETCH(QByteArray, setting);
    QFETCH(bool, refused);
    QFETCH(QString, errorRow);

    if (devices == QLatin1String("m"))
        m_testbed->addMonitor(0, steady(100), {});
    else if (devices == QLatin1String("k"))
        m_testbed->addKeyboard(0);
    selectMonitorChoice({ QString::fromLocal8Bit(setting), MonitorSource::Environment }, QString());

    QTemporaryDir dir;
    T5Logger logger;
    logger.open(dir.filePath(QStringLiteral("debug.html")));
    T5Erg erg;
    erg.init(true, &logger);
    if (refused) {
        // The node refuses anyone but its owner: this thread looks at files as another user.
        // Root would pass any permission, so the test bed's folders must let that user in.
        QVERIFY(::chmod(m_testbed->rootDir().c_str(), 0755) == 0);
        QVERIFY(::chmod((m_testbed->rootDir() + "/ioctl/dev/hidraw0").c_str(), 0777) == 0);
        QVERIFY(::chmod((m_testbed->rootDir() + "/dev/hidraw0").c_str(), 0600) == 0);
        if (geteuid() == 0)
            ::setfsuid(kNobody);
        else
            QVERIFY(::chmod((m_testbed->rootDir() + "/dev/hidraw0").c_str(), 0) == 0);
    }
    erg.discoverMonitors();
    if (refused && geteuid() == 0)
        ::setfsuid(0);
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

void TestUsbMonitor::handlesStayWithTheirThreadsAndAreClosed()
{
    const std::string node = m_testbed->addMonitor(0, steady(100), {});
    useSetting("usb");
    // The test bed's node leads to a pseudo-terminal, which every handle on it holds open.
    const std::filesystem::path terminal
        = std::filesystem::read_symlink(m_testbed->rootDir() + node);
    QCOMPARE(handlesOn(terminal), 0);

    // Discovery, identity and a thread's commands, its handle closed as the thread ends.
    uint16_t count = 0;
    char text[256] = {};
    PollingThread thread(3);
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count), kMonitorOk);
        QCOMPARE(tkcmdsetDDI_serial_number(0, text), kMonitorOk);
        thread.start();
        QVERIFY(thread.wait(kThreadWaitMs));
        QCOMPARE(thread.results(), QList<uint16_t>({ 0, 0, 0 }));
        QCOMPARE(handlesOn(terminal), 0);
    }
    // A command here opens a handle that stays with this thread, and the other thread may not
    // use the monitor meanwhile; a timeout closes it.
    std::vector<uint32_t> reply;
    QCOMPARE(poll(reply), kMonitorOk);
    QCOMPARE(handlesOn(terminal), 1);
    thread.start();
    QVERIFY(thread.wait(kThreadWaitMs));
    QCOMPARE(thread.results(),
        QList<uint16_t>({ kMonitorLinkFailed, kMonitorLinkFailed, kMonitorLinkFailed }));
    m_testbed->remove(node);
    QCOMPARE(poll(reply), kMonitorTimeout);
    QCOMPARE(handlesOn(terminal), 0);
}

void TestUsbMonitor::nodesAreCheckedThroughTheirHandle_data()
{
    // m: a monitor, k: a keyboard, s: a keyboard on a node whose sysfs entries still describe
    // the monitor that had it.
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("link"); // named through /dev/rowing-monitor
    QTest::addColumn<int>("result"); // of discovery and of a poll

    QTest::newRow("a monitor behind a udev link") << "m" << true << int(kMonitorOk);
    QTest::newRow("a keyboard behind a udev link") << "k" << true << int(kMonitorNoUnit);
    QTest::newRow("a keyboard on a node that a monitor had") << "s" << false << int(kMonitorNoUnit);
}

void TestUsbMonitor::nodesAreCheckedThroughTheirHandle()
{
    QFETCH(QString, device);
    QFETCH(bool, link);
    QFETCH(int, result);

    const std::string node = device == QLatin1String("m")
        ? m_testbed->addMonitor(3, steady(110), {})
        : device == QLatin1String("k") ? m_testbed->addKeyboard(3)
                                       : m_testbed->addKeyboardUnderMonitorEntries(3);
    if (link)
        m_testbed->addLink("/dev/rowing-monitor", node);
    useSetting(link ? "usb:/dev/rowing-monitor" : "usb");

    uint16_t count = 0;
    QCOMPARE(int(tkcmdsetDDI_discover_kv20s(kKV20, 0, &count)), result);
    std::vector<uint32_t> reply;
    QCOMPARE(int(poll(reply)), result);
    char serialNumber[256] = {};
    const uint16_t identity = tkcmdsetDDI_serial_number(0, serialNumber);
    if (result != kMonitorOk) {
        QVERIFY2(errorText(kMonitorNoUnit)
                     .endsWith(QStringLiteral(
                         " is not a rowing monitor: its report descriptor does not declare a "
                         "monitor's reports")),
            qPrintable(errorText(kMonitorNoUnit)));
        QCOMPARE(m_testbed->bytesReceived(node), std::size_t(0));
        return;
    }
    QCOMPARE(count, 1);
    QCOMPARE(watts(reply), 110u);
    QCOMPARE(identity, kMonitorOk);
    QCOMPARE(QByteArray(serialNumber), QByteArray("200000042"));
}

QTEST_GUILESS_MAIN(TestUsbMonitor)
#include "tst_usbmonitor.moc"
