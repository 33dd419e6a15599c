// SPDX-License-Identifier: GPL-3.0-or-later
#include "hiddescriptors.h"
#include "monitorlib/csafe/csafeframe.h"
#include "monitorlib/csafe/csafereply.h"
#include "monitorlib/usb/hiddescriptor.h"
#include "monitorlib/usb/hidreport.h"

#include <QTest>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

QByteArray hex(const Bytes &data)
{
    return QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()))
        .toHex(' ')
        .toUpper();
}

// A report as a monitor sends it: the ID, the bytes, then zeros up to size.
Bytes report(uint8_t id, const QByteArray &payloadHex, std::size_t size)
{
    Bytes out { id };
    const Bytes payload = bytes(payloadHex);
    out.insert(out.end(), payload.begin(), payload.end());
    out.resize(1 + size, 0);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Bytes>)
Q_DECLARE_METATYPE(CsafeReplyScan::State)

// CSAFE frames in HID reports: the report each frame goes in, the reading of replies out of
// input reports, and which report descriptors belong to a rowing monitor.
class TestHidReport : public QObject
{
    Q_OBJECT

private slots:
    void reportChoice_data();
    void reportChoice();
    void outputReports_data();
    void outputReports();
    void repliesFromInputReports_data();
    void repliesFromInputReports();
    void inputReportsCarryAnyLength();
    void answerReportsKeepFramesApart();
    void outputReportsFromAStream();
    void monitorDescriptors_data();
    void monitorDescriptors();
};

void TestHidReport::reportChoice_data()
{
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<int>("id"); // 0: no report holds it
    QTest::addColumn<int>("size");

    QTest::newRow("GetStatus") << 4 << 0x01 << 20;
    QTest::newRow("fills the smallest") << 20 << 0x01 << 20;
    QTest::newRow("one byte more") << 21 << 0x04 << 62;
    QTest::newRow("fills the middle one") << 62 << 0x04 << 62;
    QTest::newRow("one byte more again") << 63 << 0x02 << 120;
    QTest::newRow("fills the largest") << 120 << 0x02 << 120;
    QTest::newRow("too long") << 121 << 0 << 0;
}

void TestHidReport::reportChoice()
{
    QFETCH(int, frameBytes);
    QFETCH(int, id);
    QFETCH(int, size);
    const std::optional<HidReportKind> kind = hidReportFor(std::size_t(frameBytes));
    QCOMPARE(kind.has_value(), id != 0);
    if (kind) {
        QCOMPARE(int(kind->id), id);
        QCOMPARE(int(kind->size), size);
    }
}

void TestHidReport::outputReports_data()
{
    QTest::addColumn<Bytes>("contents");
    QTest::addColumn<Bytes>("expected"); // empty: refused

    const QByteArray ones17 = QByteArray(17, 0x11).toHex();
    const QByteArray ones18 = QByteArray(18, 0x11).toHex();
    const QByteArray ones117 = QByteArray(117, 0x11).toHex();
    QTest::newRow("GetStatus") << bytes("80") << report(0x01, "F1 80 80 F2", 20);
    // Flag values inside the contents travel stuffed, exactly as on a serial line.
    QTest::newRow("stuffed") << bytes("F0 01") << report(0x01, "F1 F3 00 01 F3 01 F2", 20);
    QTest::newRow("poll") << bytes("1A 01 A3 A6 B4") << report(0x01, "F1 1A 01 A3 A6 B4 AA F2", 20);
    // n bytes of 0x11 have the checksum 0x11 when n is odd and 0x00 when it is even.
    QTest::newRow("fills 0x01 without padding")
        << Bytes(17, 0x11) << report(0x01, "F1" + ones17 + "11 F2", 20);
    QTest::newRow("one byte more: 0x04")
        << Bytes(18, 0x11) << report(0x04, "F1" + ones18 + "00 F2", 62);
    QTest::newRow("fills 0x02") << Bytes(117, 0x11) << report(0x02, "F1" + ones117 + "11 F2", 120);
    QTest::newRow("too long for any") << Bytes(118, 0x11) << Bytes();
    QTest::newRow("too long once stuffed") << Bytes(60, 0xF1) << Bytes();
}

void TestHidReport::outputReports()
{
    QFETCH(Bytes, contents);
    QFETCH(Bytes, expected);
    const std::optional<Bytes> encoded = encodeHidReport(encodeCsafeFrame(contents));
    QCOMPARE(encoded.has_value(), !expected.empty());
    if (encoded)
        QCOMPARE(hex(*encoded), hex(expected));
}

void TestHidReport::repliesFromInputReports_data()
{
    QTest::addColumn<std::vector<Bytes>>("reports");
    QTest::addColumn<bool>("statusOnlyAnswers");
    QTest::addColumn<CsafeReplyScan::State>("state");
    QTest::addColumn<Bytes>("contents"); // Reply: status byte first
    QTest::addColumn<bool>("leftOver"); // Waiting: bytes of an unfinished frame are held

    using State = CsafeReplyScan::State;
    const Bytes status = report(0x01, "F1 81 81 F2", 20);
    const Bytes reply = report(0x01, "F1 81 94 01 07 13 F2", 20);
    Bytes merged = status; // two reports in one read, as a pseudo-terminal may give them
    merged.insert(merged.end(), reply.begin(), reply.end());

    QTest::newRow("padded reply") << std::vector<Bytes> { reply } << false << State::Reply
                                  << bytes("81 94 01 07") << false;
    QTest::newRow("reply in a larger report of another ID")
        << std::vector<Bytes> { report(0x02, "F1 81 94 01 07 13 F2", 120) } << false << State::Reply
        << bytes("81 94 01 07") << false;
    QTest::newRow("a status frame of the monitor's own, then the reply")
        << std::vector<Bytes> { status, reply } << false << State::Reply << bytes("81 94 01 07")
        << false;
    QTest::newRow("the status frame answers GetStatus")
        << std::vector<Bytes> { status, reply } << true << State::Reply << bytes("81") << false;
    QTest::newRow("two reports read at once")
        << std::vector<Bytes> { merged } << false << State::Reply << bytes("81 94 01 07") << false;
    QTest::newRow("padding alone, then the reply")
        << std::vector<Bytes> { report(0x04, "", 62), reply } << false << State::Reply
        << bytes("81 94 01 07") << false;
    // A report filled to its end without a stop flag goes on in the next one.
    QTest::newRow("a frame over two reports")
        << std::vector<Bytes> { report(0x01, "F1 81 94 20" + QByteArray(16, 0x30).toHex(), 20),
               report(0x01, "30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 35 F2", 20) }
        << false << State::Reply <<
        [] {
            Bytes contents = bytes("81 94 20");
            contents.insert(contents.end(), 32, 0x30);
            return contents;
        }()
        << false;
    QTest::newRow("only a status frame")
        << std::vector<Bytes> { status } << false << State::Waiting << Bytes() << false;
    QTest::newRow("the first half of a frame")
        << std::vector<Bytes> { report(0x01, "F1 81 94 20" + QByteArray(16, 0x30).toHex(), 20) }
        << false << State::Waiting << Bytes() << true;
    QTest::newRow("bad checksum") << std::vector<Bytes> { report(0x01, "F1 81 94 01 07 14 F2", 20) }
                                  << false << State::BadChecksum << Bytes() << false;
    QTest::newRow("an empty report") << std::vector<Bytes> { Bytes { 0x01 }, Bytes() } << false
                                     << State::Waiting << Bytes() << false;
}

void TestHidReport::repliesFromInputReports()
{
    QFETCH(std::vector<Bytes>, reports);
    QFETCH(bool, statusOnlyAnswers);
    QFETCH(CsafeReplyScan::State, state);
    QFETCH(Bytes, contents);
    QFETCH(bool, leftOver);

    // As the USB link reads them: each report's frame bytes, then a scan for the reply.
    Bytes received;
    CsafeReplyScan scan;
    for (const Bytes &input : reports) {
        appendHidReportFrameBytes(input.data(), input.size(), received);
        scanCsafeReply(received, statusOnlyAnswers, scan);
    }
    QCOMPARE(scan.state, state);
    QCOMPARE(hex(scan.contents), hex(contents));
    if (state == CsafeReplyScan::State::Waiting)
        QCOMPARE(!received.empty(), leftOver);
}

void TestHidReport::inputReportsCarryAnyLength()
{
    // What the monitor sends back: each part in the smallest report that holds it, and the
    // USB link reads the same bytes out of them.
    for (const std::size_t length :
        { std::size_t(4), std::size_t(62), std::size_t(121), std::size_t(150), std::size_t(240) }) {
        Bytes sent(length);
        for (std::size_t i = 0; i < length; ++i)
            sent[i] = uint8_t(i % 0xF0);
        sent.back() = kCsafeStopFlag;
        const std::vector<Bytes> reports = encodeHidInputReports(sent);
        QCOMPARE(reports.size(), (length + 119) / 120);
        Bytes received;
        for (const Bytes &input : reports) {
            const std::optional<HidReportKind> kind
                = hidReportFor(std::min<std::size_t>(input.size() - 1, 120));
            QVERIFY(kind);
            QCOMPARE(input.front(), kind->id);
            appendHidReportFrameBytes(input.data(), input.size(), received);
        }
        QCOMPARE(hex(received), hex(sent));
        QCOMPARE(int(reports.back().front()),
            length % 120 == 0 || length % 120 > 62 ? 0x02
                : length % 120 > 20                ? 0x04
                                                   : 0x01);
    }
}

void TestHidReport::answerReportsKeepFramesApart()
{
    // Bytes that form no frame, a status frame of the monitor's own, then its reply, long
    // enough for two reports: the noise goes as it is, and each frame in reports of its own, so
    // the link reads each frame whole out of its reports.
    const Bytes noise = bytes("0102");
    const Bytes status = encodeCsafeFrame(bytes("81"));
    const Bytes reply = encodeCsafeFrame(Bytes(130, 0x22));
    Bytes sent = noise;
    sent.insert(sent.end(), status.begin(), status.end());
    sent.insert(sent.end(), reply.begin(), reply.end());

    const std::vector<Bytes> reports = encodeHidAnswerReports(sent);
    QCOMPARE(reports.size(), std::size_t(4));
    QCOMPARE(hex(Bytes(reports[0].begin() + 1, reports[0].begin() + 3)), hex(noise));
    Bytes first;
    appendHidReportFrameBytes(reports[1].data(), reports[1].size(), first);
    QCOMPARE(hex(first), hex(status));
    Bytes second;
    for (std::size_t i = 2; i < reports.size(); ++i)
        appendHidReportFrameBytes(reports[i].data(), reports[i].size(), second);
    QCOMPARE(hex(second), hex(reply));
}

void TestHidReport::outputReportsFromAStream()
{
    // The monitor's side reads output reports out of a byte stream that may split or join them.
    const Bytes first = *encodeHidReport(encodeCsafeFrame(bytes("80")));
    const Bytes second = *encodeHidReport(encodeCsafeFrame(Bytes(30, 0x22)));
    Bytes stream { 0x07 }; // no report has this ID
    stream.insert(stream.end(), first.begin(), first.end());
    stream.insert(stream.end(), second.begin(), second.begin() + 10);

    Bytes taken;
    QVERIFY(takeHidOutputReport(stream, taken));
    QCOMPARE(hex(taken), hex(first));
    QVERIFY(!takeHidOutputReport(stream, taken));
    QCOMPARE(stream.size(), 10u);
    stream.insert(stream.end(), second.begin() + 10, second.end());
    QVERIFY(takeHidOutputReport(stream, taken));
    QCOMPARE(hex(taken), hex(second));
    QVERIFY(stream.empty());
}

void TestHidReport::monitorDescriptors_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<bool>("monitor");

    const QByteArray monitor = kMonitorDescriptorHex;
    QTest::newRow("monitor") << monitor << true;
    QTest::newRow("keyboard") << QByteArray(kKeyboardDescriptorHex) << false;
    QTest::newRow("monitor's reports on the generic desktop page")
        << QByteArray(monitor).replace(0, 6, "050109") << false;
    QTest::newRow("vendor page 0xFFFF") << QByteArray(monitor).replace(0, 6, "06FFFF") << true;
    QTest::newRow("vendor page 0xFEFF is not one")
        << QByteArray(monitor).replace(0, 6, "06FFFE") << false;
    // Report 0x02 declares 119 bytes instead of 120.
    QTest::newRow("a report one byte short") << QByteArray(monitor).replace("95780901810209019102",
        "95780901810295770901 9102") << false;
    QTest::newRow("a fourth output report")
        << QByteArray(monitor).replace("C0", "850395010901 9102 C0") << false;
    QTest::newRow("cut short") << monitor.left(monitor.size() - 8) + "95" << false;
    // 160 fields of 1 bit are the 20 bytes of report 0x01, pushed and popped around it.
    QTest::newRow("bit fields, push and pop") << QByteArray("0600FF0901A101150026FF007508"
                                                            "A4 7501 95A0 8501 9102 B4"
                                                            "8501 9514 0901 8102"
                                                            "8504953E0901810209019102"
                                                            "850295780901810209019102"
                                                            "C0")
                                              << true;
    QTest::newRow("extended usage on a vendor page")
        << QByteArray(monitor).replace(0, 10, "050C0B0100FFFF") << true;
    QTest::newRow("a long item before it all") << "FE0210AABB" + monitor << true;
    QTest::newRow("a long item running past the end") << monitor + "FE0510AA" << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestHidReport::monitorDescriptors()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(bool, monitor);
    QCOMPARE(isMonitorDescriptor(bytes(descriptor.replace(' ', ""))), monitor);
}

QTEST_GUILESS_MAIN(TestHidReport)
#include "tst_hidreport.moc"
