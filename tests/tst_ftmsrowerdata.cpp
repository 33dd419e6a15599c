// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorlib/ble/ftmsrowerdata.h"

#include <QStringList>
#include <QTest>

namespace {

using Bytes = std::vector<uint8_t>;

// An exactly sized buffer, so that AddressSanitizer catches a read past the end.
Bytes bytes(const QByteArray &hex)
{
    // fromHex() skips characters that are not hex digits, so the spaces in the packets only group
    // the bytes: "2c09 2c" gives three bytes.
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

// An absent field adds nothing, while one that holds 0 is printed, so "watts=0" and no watts stay
// distinct. The cast to qint64 prints one-byte fields as numbers and keeps the sign.
template <typename T>
void describeField(QStringList &out, const char *name, const std::optional<T> &field)
{
    if (field)
        out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(qint64(*field));
}

// The fields a record holds, in the order a notification carries them.
QString describe(const FtmsRowerData &data)
{
    QStringList out;
    describeField(out, "spm2", data.strokeRate);
    describeField(out, "strokes", data.strokeCount);
    describeField(out, "avgspm2", data.averageStrokeRate);
    describeField(out, "metres", data.totalDistance);
    describeField(out, "pace", data.instantaneousPace);
    describeField(out, "avgpace", data.averagePace);
    describeField(out, "watts", data.instantaneousPower);
    describeField(out, "avgwatts", data.averagePower);
    describeField(out, "resistance", data.resistanceLevel);
    describeField(out, "kcal", data.totalEnergy);
    describeField(out, "kcal/h", data.energyPerHour);
    describeField(out, "kcal/min", data.energyPerMinute);
    describeField(out, "bpm", data.heartRate);
    describeField(out, "met", data.metabolicEquivalent);
    describeField(out, "elapsed", data.elapsedTime);
    describeField(out, "remaining", data.remainingTime);
    return out.join(QLatin1Char(' '));
}

// Every field announced: the flags set bits 1 to 12 and leave "More Data" clear.
const QByteArray kEveryField = "fe1f 2c 0c00 26 e80300 7800 7a00 8700 8200 fbff "
                               "2000 f401 08 8c 3f 2c01 b400";

} // namespace

// Checks the decoding of rower notifications, the merging of several into one record, and the
// conversion to poll units. Packets are written as hex and decoded first; describe() then turns a
// record into one line of text, so a single comparison shows wrong values as well as missing or
// extra fields.
class TestFtmsRowerData : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void everyCutIsRefused();
    void merge_data();
    void merge();
    void pollUnits_data();
    void pollUnits();
};

void TestFtmsRowerData::decode_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("fields"); // empty with refused: nothing taken
    QTest::addColumn<bool>("refused");

    // A rower's usual notification once per stroke: 22 strokes/min, stroke 12, 1000 m,
    // 2:00/500 m, 135 W, 32 kcal (500/h, 8/min), 300 s.
    QTest::newRow("stroke, distance, pace, power, energy, time")
        << QByteArray("2c09 2c 0c00 e80300 7800 8700 2000 f401 08 2c01")
        << "spm2=44 strokes=12 metres=1000 pace=120 watts=135 kcal=32 kcal/h=500 kcal/min=8 "
           "elapsed=300"
        << false;
    // Values of several bytes come low byte first: 7a00 is 122, and fbff is 0xfffb, which is -5 as
    // a signed 16-bit number.
    QTest::newRow("every field")
        << kEveryField
        << "spm2=44 strokes=12 avgspm2=38 metres=1000 pace=120 avgpace=122 watts=135 "
           "avgwatts=130 resistance=-5 kcal=32 kcal/h=500 kcal/min=8 bpm=140 met=63 "
           "elapsed=300 remaining=180"
        << false;
    // "More Data" set: no stroke rate and count; the rest of a split set of readings.
    QTest::newRow("more data: heart rate and time")
        << QByteArray("010a 8c 2c01") << "bpm=140 elapsed=300" << false;
    // Accepted although it holds no field: the record is empty, and so is the error.
    QTest::newRow("more data alone") << QByteArray("0100") << "" << false;
    QTest::newRow("stroke fields alone")
        << QByteArray("0000 1e 0100") << "spm2=30 strokes=1" << false;
    // The decoder passes 65535 on as it is; turning it into 0 is left to ftmsPollPace(), see
    // pollUnits_data().
    QTest::newRow("no pace yet") << QByteArray("2900 ffff 0000") << "pace=65535 watts=0" << false;
    QTest::newRow("negative power, sign kept") << QByteArray("2100 f6ff") << "watts=-10" << false;
    QTest::newRow("largest distance") << QByteArray("0500 ffffff") << "metres=16777215" << false;
    // Reserved flags announce nothing we know: what follows the known fields is not read.
    QTest::newRow("reserved flags, trailing bytes")
        << QByteArray("21e0 6400 aabbcc") << "watts=100" << false;
    QTest::newRow("trailing byte") << QByteArray("0500 e80300 00") << "metres=1000" << false;

    // An empty vector may give a null data pointer, so the size has to be looked at before the
    // first byte.
    QTest::newRow("empty") << QByteArray("") << "" << true;
    QTest::newRow("half the flags") << QByteArray("01") << "" << true;
    // With "More Data" clear, three more bytes must follow: one of stroke rate and two of stroke
    // count.
    QTest::newRow("flags alone announce the stroke fields") << QByteArray("0000") << "" << true;
    // Needs 5 bytes, two of flags and three of distance, and has 4.
    QTest::newRow("distance cut short") << QByteArray("0500 e803") << "" << true;
    QTest::newRow("last byte missing")
        << QByteArray("2c09 2c 0c00 e80300 7800 8700 2000 f401 08 2c") << "" << true;
    // The energy group takes 5 bytes, two for the total, two per hour and one per minute. The last
    // is missing, so the two complete values are dropped as well.
    QTest::newRow("energy cut inside its group") << QByteArray("0101 2000 f401") << "" << true;
}

void TestFtmsRowerData::decode()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, fields);
    QFETCH(bool, refused);

    const Bytes data = bytes(packet);
    std::string error;
    const std::optional<FtmsRowerData> decoded
        = decodeFtmsRowerData(data.data(), data.size(), error);
    QCOMPARE(!decoded, refused);
    // The error text must be there exactly when the packet is refused.
    QCOMPARE(error.empty(), !refused);
    if (decoded)
        QCOMPARE(describe(*decoded), fields);
}

// However short a notification is cut, it is refused whole, and the error names both lengths.
void TestFtmsRowerData::everyCutIsRefused()
{
    const Bytes whole = bytes(kEveryField);
    // Starts at 2 because the flags, which tell how long the packet should be, take two bytes. The
    // whole packet has 30, so the cuts run from 2 to 29.
    for (std::size_t size = 2; size < whole.size(); ++size) {
        // Copied rather than passed with a smaller size, so that the buffer really ends at the
        // cut.
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        std::string error;
        QVERIFY2(!decodeFtmsRowerData(cut.data(), cut.size(), error),
            qPrintable(QStringLiteral("accepted at %1 bytes").arg(size)));
        const QString text = QString::fromStdString(error);
        QVERIFY2(text.contains(QStringLiteral("of %1 bytes").arg(size))
                && text.contains(QStringLiteral("the %1 that").arg(whole.size())),
            qPrintable(text));
    }
}

void TestFtmsRowerData::merge_data()
{
    QTest::addColumn<QByteArrayList>("packets");
    QTest::addColumn<QString>("fields");

    // One set of readings in two notifications, as a rower does within its 20-byte limit.
    QTest::newRow("split in two") << QByteArrayList { "2c00 2c 0c00 e80300 7800 8700",
        "010a 8c 2c01" } << "spm2=44 strokes=12 metres=1000 pace=120 watts=135 bpm=140 elapsed=300";
    // The second packet carries no power, so 135 W stays from the first. Its pace of 65535
    // replaces 120: merging copies a value without judging it.
    QTest::newRow("later values win, others stay")
        << QByteArrayList { "2c00 2c 0c00 e80300 7800 8700", "0c00 2e 0d00 ea0300 ffff" }
        << "spm2=46 strokes=13 metres=1002 pace=65535 watts=135";
    QTest::newRow("no fields changes nothing") << QByteArrayList { "2400 22 0400 0a0000 9600",
        "0100" } << "spm2=34 strokes=4 metres=10 watts=150";
}

void TestFtmsRowerData::merge()
{
    QFETCH(QByteArrayList, packets);
    QFETCH(QString, fields);

    // Starts with no field set and takes the packets in order, so the later one wins where both
    // hold a field.
    FtmsRowerData merged;
    for (const QByteArray &packet : packets) {
        const Bytes data = bytes(packet);
        std::string error;
        const std::optional<FtmsRowerData> decoded
            = decodeFtmsRowerData(data.data(), data.size(), error);
        // Ends the test on a refused packet, before the empty optional would be dereferenced.
        QVERIFY2(decoded, error.c_str());
        mergeFtmsRowerData(merged, *decoded);
    }
    QCOMPARE(describe(merged), fields);
}

void TestFtmsRowerData::pollUnits_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<uint>("meters"); // tenths of a metre
    QTest::addColumn<uint>("pace"); // milliseconds per metre
    QTest::addColumn<uint>("power"); // watts

    // 1000 m are 10000 tenths. A pace of 120 s per 500 m is 120000 ms / 500 = 240 ms per metre,
    // twice the received number.
    QTest::newRow("rowing") << QByteArray("2c00 2c 0c00 e80300 7800 8700") << 10000u << 240u
                            << 135u;
    QTest::newRow("nothing received counts as 0") << QByteArray("0100") << 0u << 0u << 0u;
    // 65535 stands for no pace here and must give 0, not the upper limit that a very slow pace
    // gets.
    QTest::newRow("no pace") << QByteArray("2900 ffff 0000") << 0u << 0u << 0u;
    // The decoder keeps -10, but the poll value is unsigned, so it becomes 0 instead of wrapping
    // to a huge number.
    QTest::newRow("negative power") << QByteArray("2100 f6ff") << 0u << 0u << 0u;
    QTest::newRow("most power") << QByteArray("2100 ff7f") << 0u << 0u << 32767u;
    // 16777215 * 10 = 167772150, which no longer fits in the three bytes the distance came in.
    QTest::newRow("largest distance") << QByteArray("0500 ffffff") << 167772150u << 0u << 0u;
    // 0x7fff is 32767, and doubled 65534, just inside 16 bits.
    QTest::newRow("slowest pace the reply holds") << QByteArray("0900 ff7f") << 0u << 65534u << 0u;
    // 0x8000 is 32768, and doubled 65536, which would wrap to 0 in 16 bits; the result is held at
    // 65535.
    QTest::newRow("slower still stays at the limit")
        << QByteArray("0900 0080") << 0u << 65535u << 0u;
}

void TestFtmsRowerData::pollUnits()
{
    QFETCH(QByteArray, packet);
    QFETCH(uint, meters);
    QFETCH(uint, pace);
    QFETCH(uint, power);

    const Bytes data = bytes(packet);
    std::string error;
    const std::optional<FtmsRowerData> decoded
        = decodeFtmsRowerData(data.data(), data.size(), error);
    QVERIFY2(decoded, error.c_str());
    // The casts bring the results to the type of the table's columns, so that QCOMPARE sees the
    // same type on both sides.
    QCOMPARE(uint(ftmsPollMeters(*decoded)), meters);
    QCOMPARE(uint(ftmsPollPace(*decoded)), pace);
    QCOMPARE(uint(ftmsPollPower(*decoded)), power);
}

// Nothing here draws, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestFtmsRowerData)
#include "tst_ftmsrowerdata.moc"
