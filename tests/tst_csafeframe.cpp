// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorlib/csafe/csafecommands.h"
#include "monitorlib/csafe/csafeframe.h"
#include "monitorlib/csafe/csafereply.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

using Bytes = std::vector<uint8_t>;

// Turns the hex text of the tables into raw bytes, so "F180" gives the two bytes F1 and 80.
Bytes bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

// Both sides of a comparison go through here, so spacing and letter case never differ and a
// failure prints readable bytes such as "F1 80 80 F2".
QByteArray hex(const Bytes &data)
{
    return QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()))
        .toHex(' ')
        .toUpper();
}

// What a splitting step found and how many bytes it took; the equality lets QCOMPARE and the
// stream table compare pieces by kind and length.
struct Piece
{
    CsafePieceKind kind;
    std::size_t size;
    bool operator==(const Piece &other) const { return kind == other.kind && size == other.size; }
};

// Every piece of a stream, the incomplete rest included when there is one.
std::vector<Piece> pieces(const Bytes &stream)
{
    std::vector<Piece> found;
    std::size_t at = 0;
    // Only an Incomplete piece ends the loop, and an empty rest has to yield one too. A piece of
    // any other kind must have a size above 0, or the loop would stand still.
    for (;;) {
        const CsafePiece piece = nextCsafePiece(stream.data() + at, stream.size() - at);
        if (piece.kind == CsafePieceKind::Incomplete) {
            // A stream used up to its last byte adds no entry here, so two whole frames give
            // exactly two pieces. The size recorded is that of the whole rest, not the one the
            // splitter reports.
            if (at < stream.size())
                found.push_back({ piece.kind, stream.size() - at });
            return found;
        }
        found.push_back({ piece.kind, piece.size });
        at += piece.size;
    }
}

} // namespace

// Test data columns and QFETCH carry their values through QVariant, which needs these types
// declared.
Q_DECLARE_METATYPE(CsafeFrameError)
Q_DECLARE_METATYPE(CsafeReplyScan::State)
Q_DECLARE_METATYPE(std::vector<Piece>)

// CSAFE framing, stuffing, checksums, splitting a received stream, and the commands inside.
class TestCsafeFrame : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    // Shares the table of encode, so each row is checked in both directions: contents to frame,
    // and frame back to contents.
    void decode_data() { encode_data(); }
    void decode();
    void roundTrips();
    void malformed_data();
    void malformed();
    void stream_data();
    void stream();
    void replyScan_data();
    void replyScan();
    void commandsAndReplies();
    void identityBlocks_data();
    void identityBlocks();
};

void TestCsafeFrame::encode_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("destination"); // -1: a standard frame
    QTest::addColumn<QByteArray>("frame");

    // Checksums by hand: A1 ^ A6 = 07, 07 ^ B4 = B3.
    QTest::newRow("three short commands")
        << QByteArray("A1A6B4") << -1 << QByteArray("F1A1A6B4B3F2");
    QTest::newRow("GetStatus") << QByteArray("80") << -1 << QByteArray("F18080F2");
    // 1A ^ 01 ^ A3 ^ A6 ^ B4 = AA
    QTest::newRow("poll") << QByteArray("1A01A3A6B4") << -1 << QByteArray("F11A01A3A6B4AAF2");
    // A data byte F1 goes as F3 01; the checksum 01 ^ F1 = F0 as F3 00.
    QTest::newRow("flag values stuffed")
        << QByteArray("01F1") << -1 << QByteArray("F101F301F300F2");
    // F0 ^ F1 ^ F2 ^ F3 = 00, so the four contents bytes are stuffed but the checksum is not.
    QTest::newRow("every flag value")
        << QByteArray("F0F1F2F3") << -1 << QByteArray("F1F300F301F302F30300F2");
    // With no contents the checksum is 00 and is still sent, so the shortest valid standard frame
    // has three bytes.
    QTest::newRow("no contents") << QByteArray("") << -1 << QByteArray("F100F2");
    // The addresses go before the contents and stay out of the checksum.
    QTest::newRow("extended") << QByteArray("0591") << 0x00 << QByteArray("F00001059194F2");
    // Stuffing covers the addresses too: destination F2 travels as F3 02, while the checksum stays
    // 80, that of the contents alone.
    QTest::newRow("extended, stuffed address")
        << QByteArray("80") << 0xF2 << QByteArray("F0F302018080F2");
}

void TestCsafeFrame::encode()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, destination);
    QFETCH(QByteArray, frame);
    // The source address is 01 in every extended row; decode checks for that same value.
    const Bytes encoded = destination < 0
        ? encodeCsafeFrame(bytes(contents))
        : encodeCsafeExtendedFrame(uint8_t(destination), 0x01, bytes(contents));
    QCOMPARE(hex(encoded), hex(bytes(frame)));
}

void TestCsafeFrame::decode()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, destination);
    QFETCH(QByteArray, frame);
    const Bytes wire = bytes(frame);
    CsafeFrame decoded;
    QCOMPARE(decodeCsafeFrame(wire.data(), wire.size(), decoded), CsafeFrameError::None);
    QCOMPARE(hex(decoded.contents), hex(bytes(contents)));
    // No column says extended; a destination of 0 or more stands for it, and the addresses are
    // compared only then.
    QCOMPARE(decoded.extended, destination >= 0);
    if (destination >= 0) {
        QCOMPARE(int(decoded.destination), destination);
        QCOMPARE(int(decoded.source), 1);
    }
}

void TestCsafeFrame::roundTrips()
{
    // The fixed seed gives the same 2000 frames on each run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    for (int i = 0; i < 2000; ++i) {
        // The length runs from 0 to 79, so empty contents are drawn as well.
        Bytes contents(random.bounded(80));
        // Half of the bytes from the flag range, where stuffing happens.
        for (uint8_t &byte : contents)
            byte = uint8_t(random.bounded(2) ? 0xF0 + random.bounded(4) : random.bounded(256));
        const bool extended = random.bounded(2);
        const uint8_t destination = uint8_t(random.bounded(256));
        // The source F3 is itself a flag value, so every extended frame here has at least one
        // stuffed address.
        const Bytes wire = extended ? encodeCsafeExtendedFrame(destination, 0xF3, contents)
                                    : encodeCsafeFrame(contents);
        // Between the two flags no flag value travels unstuffed.
        for (std::size_t at = 1; at + 1 < wire.size(); ++at) {
            QVERIFY2(wire[at] < 0xF0 || wire[at] > 0xF2, hex(wire).constData());
            // An F3 must be followed by 00 to 03. The step to that second byte happens inside the
            // check, so the loop does not look at it again.
            if (wire[at] == 0xF3)
                QVERIFY(wire[++at] <= 3);
        }

        // Sent after some noise and followed by another frame, it comes out whole.
        Bytes stream = { 0x00, 0x55 };
        stream.insert(stream.end(), wire.begin(), wire.end());
        // The start of a next frame, without its stop flag. The split is therefore two bytes of
        // noise, the frame, and an incomplete rest.
        stream.insert(stream.end(), { 0xF1, 0x80 });
        const std::vector<Piece> split = pieces(stream);
        QCOMPARE(split.size(), 3u);
        QCOMPARE(split[1], (Piece { CsafePieceKind::Frame, wire.size() }));
        CsafeFrame decoded;
        // Skips the two noise bytes; the length comes from the splitter, so this also shows that
        // its frame can be passed to the decoder as it is.
        QCOMPARE(
            decodeCsafeFrame(stream.data() + 2, split[1].size, decoded), CsafeFrameError::None);
        QCOMPARE(decoded.contents, contents);
        QCOMPARE(decoded.extended, extended);
        // A standard frame carries no addresses, and its destination then reads 0.
        QCOMPARE(decoded.destination, extended ? destination : 0);
    }
}

void TestCsafeFrame::malformed_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<CsafeFrameError>("error");

    QTest::newRow("truncated") << QByteArray("F1A1A6") << CsafeFrameError::NoStopFlag;
    QTest::newRow("only a start flag") << QByteArray("F1") << CsafeFrameError::NoStopFlag;
    // The right checksum is B3, as in the encode table; here B4 stands in its place.
    QTest::newRow("bad checksum") << QByteArray("F1A1A6B4B4F2") << CsafeFrameError::BadChecksum;
    QTest::newRow("escape at the end") << QByteArray("F101F3F2") << CsafeFrameError::EscapeAtEnd;
    // After F3 only 00 to 03 are valid, since they stand for F0 to F3.
    QTest::newRow("escape of 4") << QByteArray("F1F30401F2") << CsafeFrameError::BadEscape;
    QTest::newRow("start flag inside") << QByteArray("F101F101F2") << CsafeFrameError::FlagInside;
    // Unlike F1 00 F2, which is a valid frame without contents, this one lacks even the checksum.
    QTest::newRow("no checksum") << QByteArray("F1F2") << CsafeFrameError::Empty;
    // One byte between the flags is too few for two addresses and a checksum.
    QTest::newRow("extended without addresses") << QByteArray("F000F2") << CsafeFrameError::Empty;
    QTest::newRow("no start flag") << QByteArray("8080F2") << CsafeFrameError::NoStartFlag;
    QTest::newRow("nothing") << QByteArray("") << CsafeFrameError::NoStartFlag;
    // 600 bytes of 11 cancel out in pairs, so the checksum 00 is right and only the length can be
    // the reason for refusal.
    QTest::newRow("over-long") << "F1" + QByteArray(2 * 600, '1') + "00F2"
                               << CsafeFrameError::TooLong;
}

void TestCsafeFrame::malformed()
{
    QFETCH(QByteArray, frame);
    QFETCH(CsafeFrameError, error);
    const Bytes wire = bytes(frame);
    CsafeFrame decoded;
    // A marker: a failed decode must leave the caller's frame contents as they were.
    decoded.contents = { 0x42 };
    QCOMPARE(decodeCsafeFrame(wire.data(), wire.size(), decoded), error);
    QCOMPARE(decoded.contents, Bytes { 0x42 });
    QVERIFY(std::strlen(csafeFrameErrorText(error)) > 0);
}

void TestCsafeFrame::stream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<std::vector<Piece>>("expected");
    using K = CsafePieceKind;

    QTest::newRow("empty") << QByteArray("") << std::vector<Piece> {};
    QTest::newRow("two frames") << QByteArray("F18080F2F1A1A6B4B3F2")
                                << std::vector<Piece> { { K::Frame, 4 }, { K::Frame, 6 } };
    QTest::newRow("noise first") << QByteArray("0102F18080F2")
                                 << std::vector<Piece> { { K::Noise, 2 }, { K::Frame, 4 } };
    // A stop flag with no frame open is noise, and it must not take the following start flag with
    // it.
    QTest::newRow("stray stop flag")
        << QByteArray("F2F18080F2") << std::vector<Piece> { { K::Noise, 1 }, { K::Frame, 4 } };
    // A start flag ends the frame before it and belongs to the new one: F1 80 80 is cut short, and
    // F0 00 01 80 is still arriving.
    QTest::newRow("cut short by the next frame") << QByteArray(
        "F18080F0000180") << std::vector<Piece> { { K::Unterminated, 3 }, { K::Incomplete, 4 } };
    QTest::newRow("a frame still arriving") << QByteArray(
        "F18080F2F1A1") << std::vector<Piece> { { K::Frame, 4 }, { K::Incomplete, 2 } };
    // The stream is 601 bytes long. The first kCsafeMaxFrameBytes are given up as too long; what
    // is left has no start flag, so it is noise.
    QTest::newRow("never a stop flag") << "F1" + QByteArray(2 * 600, '1')
                                       << std::vector<Piece> { { K::TooLong, kCsafeMaxFrameBytes },
                                              { K::Noise, 601 - kCsafeMaxFrameBytes } };
    // The limit counts both flags: kCsafeMaxFrameBytes - 2 bytes between them still make a frame.
    QTest::newRow("longest frame") << "F1" + QByteArray(2 * int(kCsafeMaxFrameBytes - 2), '1')
            + "F2" << std::vector<Piece> { { K::Frame, kCsafeMaxFrameBytes } };
}

void TestCsafeFrame::stream()
{
    QFETCH(QByteArray, stream);
    QFETCH(std::vector<Piece>, expected);
    const std::vector<Piece> found = pieces(bytes(stream));
    // Compared first, since a failure returns here and the loop below may then index both lists.
    QCOMPARE(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        QVERIFY2(found[i] == expected[i], qPrintable(QString::number(i)));
}

void TestCsafeFrame::replyScan_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("statusOnlyAnswers");
    QTest::addColumn<CsafeReplyScan::State>("state");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("passedOver"); // n: noise, c: a frame cut short, s: a status frame
    QTest::addColumn<int>("left"); // bytes still in the stream
    using S = CsafeReplyScan::State;

    // The checksum is 05 ^ A1 ^ 00 = A4. The contents expected below keep the status byte in
    // front.
    const QByteArray reply = "F105A100A4F2"; // status 05, then A1 00
    QTest::newRow("reply") << reply << false << S::Reply << QByteArray("05A100") << "" << 0;
    // A frame holding just a status byte does not answer a command that asks for data, so the scan
    // passes over it and goes on to the real reply.
    QTest::newRow("the equipment's own status frame first")
        << "F10505F2" + reply << false << S::Reply << QByteArray("05A100") << "s" << 0;
    // The same frame is the answer once statusOnlyAnswers is set, and then it is not counted as
    // passed over.
    QTest::newRow("a status frame answers GetStatus")
        << QByteArray("F10505F2") << true << S::Reply << QByteArray("05") << "" << 0;
    QTest::newRow("noise first") << "0102" + reply << false << S::Reply << QByteArray("05A100")
                                 << "n" << 0;
    QTest::newRow("a frame cut short first")
        << "F105A1" + reply << false << S::Reply << QByteArray("05A100") << "c" << 0;
    QTest::newRow("what follows the reply stays")
        << reply + "F18080F2" << false << S::Reply << QByteArray("05A100") << "" << 4;
    // The checksum should be A4. The bad frame ends the scan and is taken out of the stream, so 0
    // bytes are left.
    QTest::newRow("bad checksum") << QByteArray("F105A10000F2") << false << S::BadChecksum
                                  << QByteArray() << "" << 0;
    QTest::newRow("bad escape") << QByteArray("F105F307F2") << false << S::Garbled << QByteArray()
                                << "" << 0;
    // The frame is valid but has no contents, so there is no status byte, even where a status
    // alone would do.
    QTest::newRow("no status byte")
        << QByteArray("F100F2") << true << S::NoStatus << QByteArray() << "" << 0;
    QTest::newRow("too long") << "F1" + QByteArray(2 * 600, '1') << false << S::TooLong
                              << QByteArray() << "" << int(601 - kCsafeMaxFrameBytes);
    QTest::newRow("the rest still to come")
        << QByteArray("F105A1") << false << S::Waiting << QByteArray() << "" << 3;
    // The noise byte and the status frame are both removed, yet the scan goes on waiting for a
    // reply.
    QTest::newRow("only a status frame so far")
        << QByteArray("0BF10505F2") << false << S::Waiting << QByteArray() << "ns" << 0;
}

void TestCsafeFrame::replyScan()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, statusOnlyAnswers);
    QFETCH(CsafeReplyScan::State, state);
    QFETCH(QByteArray, contents);
    QFETCH(QString, passedOver);
    QFETCH(int, left);

    // Byte by byte, as a slow line brings them, and all at once.
    for (const bool bytewise : { true, false }) {
        const Bytes all = bytes(stream);
        Bytes received;
        // One scan object serves all the calls of a pass, so what an early call passed over must
        // still be marked at the end.
        CsafeReplyScan scan;
        for (std::size_t at = 0; at < all.size() && scan.state == CsafeReplyScan::State::Waiting;) {
            const std::size_t take = bytewise ? 1 : all.size();
            received.insert(received.end(), all.begin() + at, all.begin() + at + take);
            at += take;
            scanCsafeReply(received, statusOnlyAnswers, scan);
            // Once the scan has ended, the bytes not yet fed are added unscanned, so that the
            // count left is the same in both passes.
            if (scan.state != CsafeReplyScan::State::Waiting)
                received.insert(received.end(), all.begin() + at, all.end());
        }
        QCOMPARE(scan.state, state);
        QCOMPARE(hex(scan.contents), hex(bytes(contents)));
        QCOMPARE(scan.noise, passedOver.contains('n'));
        QCOMPARE(scan.cutShort, passedOver.contains('c'));
        QCOMPARE(scan.statusFrames, passedOver.contains('s'));
        QCOMPARE(int(received.size()), left);
    }
}

void TestCsafeFrame::commandsAndReplies()
{
    // The poll: a long command of one data byte, then two short ones.
    const auto poll = splitCsafeCommands(bytes("1A01A3A6B4"));
    QVERIFY(poll);
    QCOMPARE(*poll, (std::vector<CsafeBlock> { { 0x1A, { 0xA3 } }, { 0xA6, {} }, { 0xB4, {} } }));
    // The byte count promises three data bytes but only two follow, so the whole split is refused.
    QVERIFY(!splitCsafeCommands(bytes("1A03A3A6")));
    // 80 is a complete short command; 10 is a long one and lacks its byte count.
    QVERIFY(!splitCsafeCommands(bytes("8010")));

    // In a reply every block has a byte count, short commands too.
    Bytes reply;
    // The values are decimal: 80, 1, 20, 1, 4 are 50 01 14 01 04 on the wire, after the code 91
    // and the count 05.
    appendCsafeBlock(reply, 0x91, { 80, 1, 20, 1, 4 });
    appendCsafeBlock(reply, 0x80, {});
    QCOMPARE(hex(reply), QByteArray("91 05 50 01 14 01 04 80 00"));
    const auto blocks = splitCsafeReplyBlocks(reply);
    QVERIFY(blocks);
    QCOMPARE(*blocks, (std::vector<CsafeBlock> { { 0x91, { 80, 1, 20, 1, 4 } }, { 0x80, {} } }));
    // The count is 5 with three bytes present; in the next check the count itself is absent.
    QVERIFY(!splitCsafeReplyBlocks(bytes("9105500114")));
    QVERIFY(!splitCsafeReplyBlocks(bytes("91")));
}

void TestCsafeFrame::identityBlocks_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("firmware"); // empty: refused
    QTest::addColumn<QString>("hardware");

    QTest::newRow("one-byte version and release") << QByteArray("5001140104") << "1.4"
                                                  << "Manufacturer 80, CID 1, Model 20";
    // The bytes 02 01 make 0102 hex, which is 258, and E8 03 make 03E8 hex, which is 1000.
    QTest::newRow("two-byte version and release, least significant first")
        << QByteArray("0702030201E803") << "258.1000"
        << "Manufacturer 7, CID 2, Model 3";
    QTest::newRow("too short") << QByteArray("50011401") << QString() << QString();
    // Five and seven bytes are accepted in the rows above; a length between them fits neither
    // layout.
    QTest::newRow("six bytes") << QByteArray("500114010400") << QString() << QString();
}

void TestCsafeFrame::identityBlocks()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, firmware);
    QFETCH(QString, hardware);
    const std::optional<CsafeVersion> parsed = parseCsafeVersion(bytes(version));
    QCOMPARE(parsed.has_value(), !firmware.isEmpty());
    if (parsed) {
        QCOMPARE(QString::fromStdString(csafeFirmwareText(*parsed)), firmware);
        QCOMPARE(QString::fromStdString(csafeHardwareText(*parsed)), hardware);
    }
    // The control bytes 0A and 7F each show as a question mark, while the digits around them are
    // kept. This check does not depend on the row.
    QCOMPARE(csafeSerialText(bytes("3230300A7F39")), std::string("200??9"));
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is there
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCsafeFrame)
#include "tst_csafeframe.moc"
