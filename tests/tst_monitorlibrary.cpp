// SPDX-License-Identifier: GPL-3.0-or-later
#include "erg/monitorapi.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"
#include "monitorlib/rowernotices.h"
#include "scriptedmonitor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <grp.h>
#include <unistd.h>

namespace {

// Checks the C-style tkcmdset calls of the monitor library from the caller's side: return codes,
// how far they write into the caller's buffers, and what a refused setting prints. A test first
// decides what answers the calls, either a scripted monitor installed in the process or a setting
// passed to selectMonitor followed by tkcmdsetDDI_init, and then compares results with fixed
// values. That choice outlives a test function, so cleanup undoes it between tests. Table-driven
// tests take their rows from the matching _data slot, where @ stands for a temporary file made
// when the row runs.
constexpr char kSentinel = 0x5A;
// Buffers are filled with these values before a call, so an element the call should not touch can
// be recognised afterwards. They must differ from the data the tests expect to be written, such as
// 'x', 0x11 and 0x22.
constexpr uint32_t kReplySentinel = 0xDEADBEEF;

// What f writes to standard error.
QByteArray standardError(const std::function<void()> &f)
{
    // Text already buffered belongs to the real standard error; left unflushed, it would end up in
    // the capture.
    std::fflush(stderr);
    FILE *capture = std::tmpfile();
    // The swap is made on the descriptor, so output written to it directly is caught as well as
    // output through stderr. The duplicate keeps the real target reachable for the way back.
    const int saved = dup(fileno(stderr));
    dup2(fileno(capture), fileno(stderr));
    f();
    // Flushed while the descriptor still points at the temporary file; after the dup2 below, the
    // remaining text would go to the real standard error and be missing from the result.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    // Both descriptors share one file offset, which stands at the end of what f wrote. Without
    // going back to the start, the loop below would read nothing.
    std::rewind(capture);
    QByteArray text;
    char chunk[512];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, capture))
        text.append(chunk, static_cast<qsizetype>(got));
    // Closing the stream also deletes the temporary file.
    std::fclose(capture);
    return text;
}

} // namespace

class TestMonitorLibrary : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test recognises this name and runs the slot after each test function and after each data
    // row, also when a check failed and the function returned early.
    void cleanup();
    void errorNamesAndTexts();
    void errorTextsFitTheirBuffer();
    void identityTextsStayInTheirBuffer();
    void replyNeverPastSixtyFourElements();
    void badArguments();
    // Qt Test calls this slot before backendChoice and then runs backendChoice once per row added
    // here; the two are tied together by the _data suffix alone.
    void backendChoice_data();
    void backendChoice();
    void simulatedPollReply();
    void noticesSayWhatToDo_data();
    void noticesSayWhatToDo();
};

void TestMonitorLibrary::cleanup()
{
    // The scripted monitor and the selection are both taken away, so the next test starts with
    // nothing to fall back on. badArguments relies on that state when it expects initialisation to
    // refuse.
    removeScriptedMonitor();
    selectMonitor(std::nullopt);
}

void TestMonitorLibrary::errorNamesAndTexts()
{
    QSet<QByteArray> names;
    // The codes must run from 0 to kMonitorLastError without a gap: a code without a name of its
    // own would come back as UNKNOWN_ERR and fail here.
    for (uint16_t code = 0; code <= kMonitorLastError; ++code) {
        char name[256];
        char text[256];
        QCOMPARE(tkcmdsetDDI_get_error_name(code, name, sizeof name), 0);
        QCOMPARE(tkcmdsetDDI_get_error_text(code, text, sizeof text), 0);
        QVERIFY2(QByteArray(name) != "UNKNOWN_ERR" && std::strlen(text) > 0,
            qPrintable(QString::number(code)));
        names.insert(name);
    }
    // A set keeps one copy of equal names, so two codes sharing a name would make it smaller than
    // the number of codes, which is one more than the last code because 0 counts.
    QCOMPARE(names.size(), kMonitorLastError + 1);

    char name[256];
    tkcmdsetDDI_get_error_name(1, name, sizeof name);
    QCOMPARE(QByteArray(name), QByteArray("DISCOVERY_ERR"));
    // A code outside the table still gets a terminated name, so a caller can print whatever code
    // it received.
    tkcmdsetDDI_get_error_name(0xFFFF, name, sizeof name);
    QCOMPARE(QByteArray(name), QByteArray("UNKNOWN_ERR"));
}

void TestMonitorLibrary::errorTextsFitTheirBuffer()
{
    char buffer[16];
    std::memset(buffer, kSentinel, sizeof buffer);
    // The size passed is 8 although the buffer holds 16: seven characters, "No moni", and the
    // terminating zero fill bytes 0 to 7, and bytes 8 to 15 must still hold the sentinel.
    tkcmdsetDDI_get_error_text(kMonitorNotFound, buffer, 8);
    QCOMPARE(QByteArray(buffer), QByteArray("No moni"));
    QCOMPARE(QByteArray(buffer + 8, 8), QByteArray(8, kSentinel));
    // A size of 0 leaves no room even for the terminating zero, so it is refused like a null
    // buffer.
    QCOMPARE(tkcmdsetDDI_get_error_name(0, buffer, 0), kMonitorBadArgument);
    QCOMPARE(tkcmdsetDDI_get_error_name(0, nullptr, 256), kMonitorBadArgument);
}

void TestMonitorLibrary::identityTextsStayInTheirBuffer()
{
    const auto monitor = installScriptedMonitor();
    const std::string longText(400, 'x');
    // These three calls share one signature without a size parameter, so the caller cannot
    // announce how much room it has. The limit of 256 bytes has to be kept by the library.
    const std::pair<IdentityField, uint16_t (*)(uint16_t, char *)> reads[] = {
        { IdentityField::FirmwareVersion, tkcmdsetDDI_fw_version },
        { IdentityField::HardwareVersion, tkcmdsetDDI_hw_version },
        { IdentityField::SerialNumber, tkcmdsetDDI_serial_number },
    };
    for (const auto &[field, read] : reads) {
        // 400 characters are more than the limit, so the text must be cut.
        monitor->setIdentity(field, 0, longText);
        char buffer[300];
        std::memset(buffer, kSentinel, sizeof buffer);
        QCOMPARE(read(0, buffer), 0);
        // 255 characters plus the zero at index 255 make up the 256 bytes. The buffer of 300
        // leaves 44 more, 256 to 299, to show a write past the limit.
        QCOMPARE(QByteArray(buffer), QByteArray(255, 'x'));
        QCOMPARE(QByteArray(buffer + 256, 44), QByteArray(44, kSentinel));
    }
}

void TestMonitorLibrary::replyNeverPastSixtyFourElements()
{
    const auto monitor = installScriptedMonitor();
    // Replies are handed out in the order queued: 64 elements exactly fill the permitted length,
    // and 70 exceed it by 6. The different fill values tell which reply is in the buffer.
    monitor->queueReply(std::vector<uint32_t>(64, 0x11));
    monitor->queueReply(std::vector<uint32_t>(70, 0x22));

    // Larger than the 64 elements the library may fill, so an overrun lands in memory the test
    // owns and can inspect.
    uint32_t reply[80];
    std::fill(std::begin(reply), std::end(reply), kReplySentinel);
    uint16_t length = 0;
    const uint32_t command[] = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
    QCOMPARE(tkcmdsetCSAFE_command(0, 5, command, &length, reply), 0);
    QCOMPARE(length, 64);
    QCOMPARE(reply[63], 0x11u);
    QCOMPARE(reply[64], kReplySentinel);

    // A reply too long for the buffer is cut at 64 elements and reported as a failure.
    QCOMPARE(tkcmdsetCSAFE_command(0, 5, command, &length, reply), kMonitorReplyTooLong);
    // The failing call still delivers the first 64 elements: 0x22 has replaced the 0x11 of the
    // first call.
    QCOMPARE(reply[63], 0x22u);
    for (int i = 64; i < 80; ++i)
        QCOMPARE(reply[i], kReplySentinel);
}

void TestMonitorLibrary::badArguments()
{
    // With a monitor in place, the codes below come from the arguments and not from a missing
    // initialisation.
    installScriptedMonitor();
    // 99 is a value no discovery here would give, so the check further down shows that the refused
    // calls left the caller's count alone.
    uint16_t count = 99;
    QCOMPARE(tkcmdsetDDI_discover_kv20s(nullptr, 0, &count), kMonitorBadArgument);
    QCOMPARE(
        tkcmdsetDDI_discover_kv20s("Tarvelo Kinoview 20 (KV20)", 0, nullptr), kMonitorBadArgument);
    QCOMPARE(tkcmdsetDDI_discover_kv20s("Tarvelo Kinoview 40 (KV40)", 0, &count),
        kMonitorUnknownProduct);
    QCOMPARE(count, 99);
    QCOMPARE(tkcmdsetDDI_fw_version(0, nullptr), kMonitorBadArgument);
    uint32_t reply[64];
    uint16_t length = 0;
    const uint32_t command[] = { 0x1A };
    // One pointer is null at a time, so each of the three is shown to be checked by itself.
    QCOMPARE(tkcmdsetCSAFE_command(0, 1, nullptr, &length, reply), kMonitorBadArgument);
    QCOMPARE(tkcmdsetCSAFE_command(0, 1, command, nullptr, reply), kMonitorBadArgument);
    QCOMPARE(tkcmdsetCSAFE_command(0, 1, command, &length, nullptr), kMonitorBadArgument);

    // Nothing installed and no initialisation: every call fails cleanly. The library has no
    // monitor of its own to fall back on: until the program selects one, initialisation refuses
    // too, without a word.
    removeScriptedMonitor();
    QCOMPARE(
        standardError([] { QCOMPARE(tkcmdsetDDI_init(), kMonitorNotInitialised); }), QByteArray());
    QCOMPARE(tkcmdsetDDI_discover_kv20s("Tarvelo Kinoview 20 (KV20)", 0, &count),
        kMonitorNotInitialised);
    QCOMPARE(tkcmdsetCSAFE_command(0, 1, command, &length, reply), kMonitorNotInitialised);
}

void TestMonitorLibrary::backendChoice_data()
{
    // The stream operators below fill these columns in this order, and the types must match
    // exactly what QFETCH asks for. A count of 99 means that discovery did not write it, since
    // backendChoice starts from that number.
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QByteArray>("sessionFile"); // written to the file that @ stands for
    QTest::addColumn<int>("initResult");
    QTest::addColumn<int>("kv20Result");
    QTest::addColumn<int>("kv20Count");
    QTest::addColumn<int>("kv30Result");
    QTest::addColumn<QByteArray>("message");

    // A null session file, QByteArray(), means that none is written. The empty message says that
    // nothing follows the announcement on standard error.
    QTest::newRow("sim") << QByteArray("sim") << QByteArray() << 0 << 0 << 1 << 0 << QByteArray();
    QTest::newRow("sim with a session file")
        << QByteArray("sim:@") << QByteArray("0,100\n") << 0 << 0 << 1 << 0 << QByteArray();
    QTest::newRow("virtual") << QByteArray("virtual") << QByteArray() << 0 << 0 << 1 << 0
                             << QByteArray();
    // In the rows with a refused setting, initialisation returns 5 for a wrong form, 6 for an
    // unusable session file and 18 for an unusable debug log. Both discoveries then return 2 and
    // leave the count at 99.
    QTest::newRow("virtual with an argument")
        << QByteArray("virtual:50") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=virtual:50: \"virtual\" takes no argument\n");
    // Choosing no monitor is a valid setting: initialisation succeeds silently, and only discovery
    // reports that there is nothing.
    QTest::newRow("none") << QByteArray("none") << QByteArray() << 0 << 1 << 99 << 1
                          << QByteArray();
    QTest::newRow("unknown form")
        << QByteArray("bluetooth") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=bluetooth is not accepted; use auto, sim, sim:FILE, none, "
                      "usb, usb:NODE, serial:DEVICE, tcp:HOST:PORT, replay:FILE, ble, "
                      "ble:ADDRESS or virtual (powerhold --help says what each is)\n");
    // The doubled colon in the message is intended: the first belongs to the setting "usb:", the
    // second separates the setting from the reason. The same happens for "ble:", "replay:" and
    // "sim:".
    QTest::newRow("usb without a node")
        << QByteArray("usb:") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=usb:: no hidraw node named after \"usb:\"\n");
    // The node is not opened before discovery, which fails for the missing one.
    QTest::newRow("usb with a missing node") << QByteArray("usb:/dev/nonexistent-hidraw")
                                             << QByteArray() << 0 << 12 << 99 << 12 << QByteArray();
    // The bare word without a colon is refused with the same kind of message as a prefix with
    // nothing behind it.
    QTest::newRow("serial without a device")
        << QByteArray("serial") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=serial: no serial device named after \"serial:\"\n");
    // The device is not opened before discovery, which fails for the missing one.
    QTest::newRow("serial with a missing device")
        << QByteArray("serial:/dev/nonexistent-tty") << QByteArray() << 0 << 12 << 99 << 12
        << QByteArray();
    // The address is read at once; nothing connects before discovery.
    QTest::newRow("tcp without an address")
        << QByteArray("tcp") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=tcp: nothing after \"tcp:\"\n");
    QTest::newRow("tcp without a port")
        << QByteArray("tcp:bridge.local") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=tcp:bridge.local: no port after the host, as HOST:PORT\n");
    // After the prefix "tcp:" the rest is ":4001", so the host is empty while the port is good.
    QTest::newRow("tcp without a host")
        << QByteArray("tcp::4001") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=tcp::4001: no host before the port, as HOST:PORT\n");
    // 0 and 65536 lie just outside either end of the accepted range 1 to 65535.
    QTest::newRow("tcp with port 0")
        << QByteArray("tcp:localhost:0") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=tcp:localhost:0: the port \"0\" is not a number from 1 "
                      "to 65535\n");
    QTest::newRow("tcp with port 65536")
        << QByteArray("tcp:localhost:65536") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=tcp:localhost:65536: the port \"65536\" is not a number "
                      "from 1 to 65535\n");
    // Service names are not looked up; the port has to be written in digits.
    QTest::newRow("tcp with a name for a port")
        << QByteArray("tcp:localhost:ser2net") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=tcp:localhost:ser2net: the port \"ser2net\" is not a "
                      "number from 1 to 65535\n");
    // The rest after "tcp:" is "::1:4001", which is itself a valid IPv6 address, so the port
    // cannot be told from the last group. Brackets settle it.
    QTest::newRow("tcp with IPv6 outside brackets")
        << QByteArray("tcp:::1:4001") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=tcp:::1:4001: an IPv6 address goes in brackets before "
                      "the port, as [::1]:PORT\n");
    QTest::newRow("tcp with unclosed brackets")
        << QByteArray("tcp:[::1:4001") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=tcp:[::1:4001: an IPv6 address goes in brackets before "
                      "the port, as [::1]:PORT\n");
    // Discovery starts the search in the background and returns at once, before any rower.
    QTest::newRow("ble") << QByteArray("ble") << QByteArray() << 0 << 1 << 99 << 1 << QByteArray();
    // Lower-case hex digits are accepted, although the messages show the address in capitals.
    QTest::newRow("ble with an address")
        << QByteArray("ble:c0:ff:ee:00:00:01") << QByteArray() << 0 << 1 << 99 << 1 << QByteArray();
    QTest::newRow("ble without an address")
        << QByteArray("ble:") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=ble:: \"ble:\" takes a Bluetooth address such as "
                      "AA:BB:CC:DD:EE:FF\n");
    // Five pairs instead of six.
    QTest::newRow("ble with a malformed address")
        << QByteArray("ble:C0:FF:EE:00:00") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=ble:C0:FF:EE:00:00: \"ble:\" takes a Bluetooth address "
                      "such as AA:BB:CC:DD:EE:FF\n");
    QTest::newRow("replay without a log")
        << QByteArray("replay:") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=replay:: no debug log named after \"replay:\"\n");
    QTest::newRow("replay of a missing log")
        << QByteArray("replay:/nonexistent/debug.html") << QByteArray() << 18 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=replay:/nonexistent/debug.html: debug log "
                      "/nonexistent/debug.html, cannot read the file\n");
    // The same contents are accepted by the row "sim with a session file"; here they are refused
    // because a replay expects a debug log.
    QTest::newRow("replay of a session file")
        << QByteArray("replay:@") << QByteArray("0,100\n") << 18 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=replay:@: debug log @, line 1: not a Powerhold debug "
                      "log: it does not start with <HTML>\n");
    QTest::newRow("sim without a file name")
        << QByteArray("sim:") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=sim:: no session file named after \"sim:\"\n");
    QTest::newRow("none with an argument")
        << QByteArray("none:x") << QByteArray() << 5 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=none:x: \"none\" takes no argument\n");
    QTest::newRow("missing session file")
        << QByteArray("sim:/nonexistent/session.txt") << QByteArray() << 6 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=sim:/nonexistent/session.txt: session file "
                      "/nonexistent/session.txt, cannot read the file\n");
    QTest::newRow("bad session file")
        << QByteArray("sim:@") << QByteArray("# warm-up\n0,0\n10;100\n") << 6 << 2 << 99 << 2
        << QByteArray("POWERHOLD_MONITOR=sim:@: session file @, line 3: expected "
                      "\"seconds,watts\", found \"10;100\"\n");
}

void TestMonitorLibrary::backendChoice()
{
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, sessionFile);
    QFETCH(int, initResult);
    QFETCH(int, kv20Result);
    QFETCH(int, kv20Count);
    QFETCH(int, kv30Result);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("session.txt")).toLocal8Bit();
    // The test is for null, not for empty: a row with an empty but non-null text would still get
    // an empty file. The file is closed at the end of this block, so its contents are on disk
    // before initialisation reads them.
    if (!sessionFile.isNull()) {
        QFile file(QString::fromLocal8Bit(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sessionFile);
    }
    // Setting and message get the same path, because the message repeats the setting and may name
    // the file a second time.
    setting.replace('@', path);
    message.replace('@', path);
    // As the program hands over a value of POWERHOLD_MONITOR.
    selectMonitor(MonitorSelection { setting.toStdString(),
        "POWERHOLD_MONITOR=" + setting.toStdString(), "from POWERHOLD_MONITOR" });

    // Drops notices left over from earlier rows; otherwise the count of one below could include
    // them.
    takeRowerNotices();
    uint16_t result = 0;
    const QByteArray errors = standardError([&result] { result = tkcmdsetDDI_init(); });
    // The monitor set up, or the setting refused, is said first.
    const QByteArray announced = "Powerhold: monitor " + setting + " (from POWERHOLD_MONITOR)";
    QVERIFY2(errors.startsWith(announced), errors.constData());
    // Skips the announcement line and compares all the rest, so an accepted setting must print
    // nothing more. Without any line break indexOf gives -1, and the whole text would be compared.
    QCOMPARE(errors.mid(errors.indexOf('\n') + 1), message);
    QCOMPARE(result, initResult);
    // A refused setting is also said once in the window, which points to the README.
    if (result != 0) {
        // Taking the notices also empties the list, which is what lets the check after the second
        // initialisation prove that no new one was added.
        const std::vector<std::string> notices = takeRowerNotices();
        QCOMPARE(notices.size(), std::size_t(1));
        const QByteArray notice = QByteArray::fromStdString(notices.front());
        // chopped(1) removes the final line break, which the notice does not carry. A row with a
        // refused setting therefore needs a message that is not empty.
        QVERIFY2(notice.startsWith(message.chopped(1)), notice.constData());
        QVERIFY2(notice.contains("the README's section \"Which monitor\""), notice.constData());
        // Initialises again with the same refused setting; the wrapper only keeps the repeated
        // lines out of the test's output.
        standardError([] { tkcmdsetDDI_init(); });
        QVERIFY(takeRowerNotices().empty());
    }
    // A refused setting explains itself through its code's error text, in the words of the line
    // on standard error.
    if (result != 0) {
        char text[256] = {};
        QCOMPARE(tkcmdsetDDI_get_error_text(result, text, sizeof text), 0);
        // The expected text is cut to 255 characters as the library cuts it to fit 256 with the
        // zero. This matters when the temporary folder has a long path that appears twice in the
        // message.
        QCOMPARE(QByteArray(text), message.chopped(1).left(int(sizeof text) - 1));
    }
    uint16_t count = 99;
    // A serial line is looked at in the background: on a busy machine the first discovery may
    // come back before the look has ended, still listening, and a later one gives its answer.
    uint16_t discovered = kMonitorTimeout;
    // The assignment inside the macro keeps the last answer for the comparison below. The macro
    // repeats the call until the result is no longer kMonitorTimeout or its own time limit runs
    // out.
    QTRY_VERIFY((discovered = tkcmdsetDDI_discover_kv20s("Tarvelo Kinoview 20 (KV20)", 0, &count))
        != kMonitorTimeout);
    QCOMPARE(int(discovered), kv20Result);
    QCOMPARE(count, kv20Count);
    // The second product must be asked for separately: "sim" answers both names, while a refused
    // setting fails both alike.
    QCOMPARE(tkcmdsetDDI_discover_kv20s("Tarvelo Kinoview 30 (KV30)", 0, &count), kv30Result);
}

void TestMonitorLibrary::simulatedPollReply()
{
    selectMonitor(MonitorSelection { "sim", "--monitor sim", "from --monitor" });
    QCOMPARE(tkcmdsetDDI_init(), 0);
    // Made after initialisation and before the first command, the order in which a client of the
    // library sets up its session.
    QCOMPARE(tkcmdsetCSAFE_init_protocol(100), 0);
    char serial[256] = {};
    QCOMPARE(tkcmdsetDDI_serial_number(0, serial), 0);
    QVERIFY(std::strlen(serial) > 0);

    const uint32_t command[] = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
    uint32_t reply[64];
    uint16_t length = 0;
    QCOMPARE(tkcmdsetCSAFE_command(0, 5, command, &length, reply), 0);
    // The total follows from the blocks: 2 leading elements, then 0xA3 with a length of 5 (7
    // elements), 0xA6 with 3 (5) and 0xB4 with 3 (5), so 2 + 7 + 5 + 5 = 19.
    QCOMPARE(length, 19);
    // Pairs of position and value. Positions 4 to 7, 11 to 13 and 16 to 18 are left out because
    // they hold measured data; the loop below only requires them to be bytes.
    const uint32_t fixed[][2] = { { 0, 0x1A }, { 1, 0x07 }, { 2, 0xA3 }, { 3, 0x05 }, { 8, 0x00 },
        { 9, 0xA6 }, { 10, 0x03 }, { 14, 0xB4 }, { 15, 0x03 } };
    for (const auto &[index, value] : fixed)
        QCOMPARE(reply[index], value);
    // Elements are 32 bits wide but carry one byte each, so nothing above 0xFF may appear.
    for (int i = 0; i < 19; ++i)
        QVERIFY(reply[i] <= 0xFF);
    // The status is read before the next command is sent, since it describes the latest reply.
    const uint16_t first = tkcmdsetCSAFE_get_status();
    QCOMPARE(tkcmdsetCSAFE_command(0, 5, command, &length, reply), 0);
    const uint16_t second = tkcmdsetCSAFE_get_status();
    // The frame toggle flips from one reply to the next; the previous frame was taken well.
    QCOMPARE(first ^ second, 0x80);
    QCOMPARE(first & 0x30, 0);

    // The count of 3 cuts the same array off after 0xA3, and the incomplete command is refused.
    // The next call is complete but addresses unit 1, where the simulation has only unit 0.
    QCOMPARE(tkcmdsetCSAFE_command(0, 3, command, &length, reply), kMonitorBadCommand);
    QCOMPARE(tkcmdsetCSAFE_command(1, 5, command, &length, reply), kMonitorNoUnit);
}

void TestMonitorLibrary::noticesSayWhatToDo_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("setting"); // @ stands for a device that the group dialout owns
    QTest::addColumn<QByteArrayList>("parts"); // empty: no notice

    // Each part is text the notice must contain, not the whole notice. The @ becomes the device
    // path in noticesSayWhatToDo.
    const QByteArray denied = "Cannot open @: Permission denied";
    QTest::newRow("serial port of a group")
        << int(kMonitorPortDenied) << QByteArray("serial:@")
        << QByteArrayList { denied
                   + ". Join the group dialout that owns @ (sudo usermod -aG "
                     "dialout $USER), then log out and back in.",
               "The README's section \"A monitor on a serial port\"" };
    // The reason is followed directly by the README hint: for this device no group is suggested.
    QTest::newRow("serial port of root's")
        << int(kMonitorPortDenied) << QByteArray("serial:/dev/null")
        << QByteArrayList { denied + ". The README's section \"A monitor on a serial port\"" };
    // With "usb:@" the device belongs to dialout as well, yet no joining of the group is expected:
    // that advice is for serial ports.
    for (const char *usb : { "usb", "usb:@", "auto" })
        QTest::newRow(usb) << int(kMonitorPortDenied) << QByteArray(usb)
                           << QByteArrayList { denied
                                  + ". The README's section \"A monitor on "
                                    "USB\" says how" };
    QTest::newRow("no Bluetooth adapter")
        << int(kMonitorNoAdapter) << QByteArray("ble")
        << QByteArrayList { "Plug in a Bluetooth adapter", "\"A Bluetooth rower\"" };
    QTest::newRow("Bluetooth switched off")
        << int(kMonitorAdapterOff) << QByteArray("ble:C0:FF:EE:00:00:01")
        << QByteArrayList { "Switch Bluetooth on", "\"A Bluetooth rower\"" };
    // With no parts listed, the notice itself must be absent: these two codes are not worth a
    // message in the window.
    QTest::newRow("silent monitor")
        << int(kMonitorTimeout) << QByteArray("serial:@") << QByteArrayList();
    QTest::newRow("no monitor attached")
        << int(kMonitorPortMissing) << QByteArray("usb") << QByteArrayList();
}

// What the window tells the rower: the reason, and what to do about it.
void TestMonitorLibrary::noticesSayWhatToDo()
{
    QFETCH(int, code);
    QFETCH(QByteArray, setting);
    QFETCH(QByteArrayList, parts);

    QTemporaryDir dir;
    QFile device(dir.filePath(QStringLiteral("ttyUSB0")));
    QVERIFY(device.open(QIODevice::WriteOnly));
    const QByteArray path = device.fileName().toLocal8Bit();
    const group *const dialout = getgrnam("dialout");
    // The null test comes first because the group may not exist, and gr_gid must not be read then.
    // An ordinary user may give a file only to a group they belong to, so the row is skipped where
    // that fails.
    if (!dialout || ::chown(path.constData(), geteuid(), dialout->gr_gid) != 0)
        QSKIP("no group dialout here that this user may give a file to");
    setting.replace('@', path);
    // Settings without the temporary path, such as "usb", "auto" or "serial:/dev/null", get
    // /dev/null as the device that could not be opened. The replacement in the loop below has to
    // make the same choice.
    const QByteArray detail
        = "Cannot open " + (setting.contains(path) ? path : "/dev/null") + ": Permission denied";
    const std::optional<std::string> notice
        = discoveryNotice(uint16_t(code), detail.toStdString(), setting.toStdString());
    // This comparison also guards the loop: it returns on a mismatch, so the notice is
    // dereferenced only when it exists.
    QCOMPARE(notice.has_value(), !parts.isEmpty());
    for (QByteArray part : parts) {
        part.replace('@', setting.contains(path) ? path : "/dev/null");
        QVERIFY2(QByteArray::fromStdString(*notice).contains(part), notice->c_str());
    }
}

QTEST_GUILESS_MAIN(TestMonitorLibrary)
#include "tst_monitorlibrary.moc"
