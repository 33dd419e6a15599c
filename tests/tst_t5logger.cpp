// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/t5logger.h"
#include "logrows.h"
#include "standarderror.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// expected content fails in both cases.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lambda captures by value, because the logger calls it after the arguments of this function
// are gone.
T5Logger::Clock fixedClock(QDate date, QTime time)
{
    return [=] { return QDateTime(date, time); };
}

// The page head byte for byte, including the uneven indent before the closing TR. No closing tags
// follow the rows, which lets a log be read at any moment while it is still growing.
QByteArray expectedHead(const QString &date)
{
    return "<HTML>\n"
           "  <HEAD>\n"
           "    <TITLE>T5Powerhold Debug Output</TITLE>\n"
           "  </HEAD>\n"
           "  <BODY>\n"
           "    <CENTER>\n"
           "      <H2>T5 Powerhold Debug Output</H2>\n"
           "      <H3>Created: "
        + date.toLocal8Bit()
        + "</H3>\n"
          "    </CENTER>\n"
          "    <HR></HR>\n"
          "    <TABLE WIDTH=100% BORDER=1>\n"
          "      <TR>\n"
          "        <TD ALIGN=CENTER>TIME</TD>\n"
          "        <TD ALIGN=CENTER>STATE</TD>\n"
          "        <TD ALIGN=CENTER>EVENT</TD>\n"
          "        <TD ALIGN=CENTER>RAW DATA</TD>\n"
          "     </TR>\n"
          "\n";
}

} // namespace

// Each test writes through a T5Logger and then looks at the file itself, either byte for byte or
// parsed back into rows by readLogRows(). A clock set by the test makes dates and stamps
// predictable. The later tests take away the file, the space or the quiet of a single thread, and
// check that the log still consists of whole rows.
class TestT5Logger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wholeFile();
    void stamps_data();
    void stamps();
    void everyOverload();
    void reopeningEmptiesTheFile();
    void unusableFile_data();
    void unusableFile();
    void fullDisk();
    void rowCutByTheFileSizeLimitIsTakenBack();
    void twoThreadsWriteWholeRows();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

// Each test and each table row gets a new folder. Replacing the pointer destroys the previous
// QTemporaryDir, which removes its folder and the files in it.
void TestT5Logger::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    path = dir->filePath(QStringLiteral("debug.html"));
}

void TestT5Logger::wholeFile()
{
    T5Logger logger;
    // The clock has to be set before open(), because the creation date in the page head is written
    // then.
    logger.setClock(fixedClock(QDate(2024, 3, 7), QTime(9, 5, 3, 7)));
    logger.open(path);
    logger.logEvent("T5Erg::PollThread->RX from KV:", QStringLiteral("State[5] Status[0]"));
    logger.logEvent("T5Erg::Initializing DDI");
    logger.logState("APPSTATE_GAMEON");
    // Texts go into the cells as they are: the angle brackets, the ampersands and the line break
    // are expected unchanged in the file, with no escaping.
    logger.logEvent(QStringLiteral("a < b && c > d"), "<TD>&amp;\nnext line ");

    // The month name follows the language of the system, so the test asks the same locale instead
    // of spelling out "March".
    const QString month = QLocale::system().monthName(3, QLocale::LongFormat);
    const QByteArray expected = expectedHead(month + QStringLiteral(" 7, 2024"))
        + "  <TR>\n"
          "    <TD>9:5:3.7</TD>\n"
          "    <TD>-</TD>\n"
          "    <TD>T5Erg::PollThread->RX from KV:</TD>\n"
          "    <TD>State[5] Status[0]</TD>\n"
          "  </TR>\n"
          "\n"
          "  <TR>\n"
          "    <TD>9:5:3.7</TD>\n"
          "    <TD>-</TD>\n"
          "    <TD>T5Erg::Initializing DDI</TD>\n"
          "    <TD>&nbsp;</TD>\n"
          "  </TR>\n"
          "\n"
          "  <TR>\n"
          "    <TD>9:5:3.7</TD>\n"
          "    <TD>APPSTATE_GAMEON</TD>\n"
          "    <TD>-</TD>\n"
          "    <TD>-</TD>\n"
          "  </TR>\n"
          "\n"
          "  <TR>\n"
          "    <TD>9:5:3.7</TD>\n"
          "    <TD>-</TD>\n"
          "    <TD>a < b && c > d</TD>\n"
          "    <TD><TD>&amp;\n"
          "next line </TD>\n"
          "  </TR>\n"
          "\n";
    // Read while the logger is still open: every line must already be in the file.
    QCOMPARE(fileBytes(path), expected);
}

void TestT5Logger::stamps_data()
{
    // The day column leaves out the month, since its name depends on the system's language;
    // stamps() puts it in front.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("cell");

    QTest::newRow("morning") << QDate(2024, 3, 7) << QTime(9, 5, 3, 7) << "7, 2024"
                             << "9:5:3.7";
    QTest::newRow("midnight") << QDate(2009, 1, 1) << QTime(0, 0, 0, 0) << "1, 2009"
                              << "0:0:0.0";
    QTest::newRow("afternoon") << QDate(2031, 12, 31) << QTime(15, 42, 59, 999) << "31, 2031"
                               << "15:42:59.999";
    // The parts of a stamp are plain numbers without padding, so the part after the dot counts
    // milliseconds and is not a decimal fraction: 7 ms is written ".7" and 100 ms is written
    // ".100". Dropping the zeros would turn 100 ms into 1 ms.
    QTest::newRow("no trailing zeros dropped")
        << QDate(2020, 10, 10) << QTime(10, 30, 20, 100) << "10, 2020"
        << "10:30:20.100";
}

void TestT5Logger::stamps()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, day);
    QFETCH(QString, cell);

    T5Logger logger;
    logger.setClock(fixedClock(date, time));
    logger.open(path);
    logger.logState("APPSTATE_CONFIGURED");

    const QString month = QLocale::system().monthName(date.month(), QLocale::LongFormat);
    QVERIFY(fileBytes(path).contains(
        "<H3>Created: " + (month + QLatin1Char(' ') + day).toLocal8Bit() + "</H3>\n"));
    QList<LogRow> rows;
    QString error;
    QVERIFY2(readLogRows(path, rows, error), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().time, cell);
}

void TestT5Logger::everyOverload()
{
    T5Logger logger;
    // No clock is set here, so the stamps come from the logger's own clock and the time column is
    // left out of the comparison.
    logger.open(path);
    const QString text = QStringLiteral("text");
    logger.logState("STATE");
    logger.logEvent(QStringLiteral("qstring, qstring"), text);
    logger.logEvent("ascii, qstring", text);
    logger.logEvent(QStringLiteral("qstring, ascii"), "data");
    logger.logEvent(QStringLiteral("qstring alone"));
    logger.logEvent("ascii alone");

    QList<LogRow> rows;
    QString error;
    QVERIFY2(readLogRows(path, rows, error), qPrintable(error));
    QCOMPARE(rows.size(), 6);
    // A state row has "-" for both event and raw data. An event row has "-" for the state, and
    // "&nbsp;" for the raw data when the caller gives none.
    const QStringList columns[] = {
        { "STATE", "-", "-" },
        { "-", "qstring, qstring", "text" },
        { "-", "ascii, qstring", "text" },
        { "-", "qstring, ascii", "data" },
        { "-", "qstring alone", "&nbsp;" },
        { "-", "ascii alone", "&nbsp;" },
    };
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE((QStringList { rows[i].state, rows[i].event, rows[i].rawData }), columns[i]);
}

void TestT5Logger::reopeningEmptiesTheFile()
{
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is much longer than the page head, so a file that was overwritten
        // without being emptied would show a tail of x.
        old.write(QByteArray(100000, 'x'));
    }
    T5Logger logger;
    logger.setClock(fixedClock(QDate(2024, 5, 9), QTime(12, 0)));
    logger.open(path);
    const QString month = QLocale::system().monthName(5, QLocale::LongFormat);
    QCOMPARE(fileBytes(path), expectedHead(month + QStringLiteral(" 9, 2024")));
}

void TestT5Logger::unusableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // what errorString() says after open

    // The null name marks the case in which open() is not called at all; the test tells it from
    // the empty name with isNull().
    QTest::newRow("never opened") << QString() << QString();
    QTest::newRow("empty name") << QStringLiteral("") << "no file name";
    QTest::newRow("a folder") << QStringLiteral("folder") << "Is a directory";
    QTest::newRow("missing folder")
        << QStringLiteral("missing/debug.html") << "No such file or directory";
    QTest::newRow("read-only file") << QStringLiteral("readonly.html") << "Permission denied";
}

void TestT5Logger::unusableFile()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // The folder and the read-only file are made for every table row, so the checks at the end can
    // be the same for all of them.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
    const QString readOnly = dir->filePath(QStringLiteral("readonly.html"));
    {
        QFile file(readOnly);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        // The permission is taken away after the file was opened for writing. The open handle
        // stays usable, and "keep" reaches the disk when the scope closes the file.
        file.setPermissions(QFileDevice::ReadOwner);
    }
    if (name == QLatin1String("readonly.html") && geteuid() == 0)
        QSKIP("root may write to a read-only file");

    // The caller learns why; rows are then dropped without a Qt warning about a closed device,
    // and nothing reaches standard error from here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    StandardErrorCapture standardError;
    T5Logger logger;
    if (!name.isNull()) {
        // An empty name is passed on as it is. Joined to the folder's path it would no longer be
        // empty, and the case would not be tested.
        QVERIFY(!logger.open(name.isEmpty() ? name : dir->filePath(name)));
        QVERIFY2(logger.errorString().contains(reason), qPrintable(logger.errorString()));
    }
    logger.logState("APPSTATE_CONFIGURED");
    logger.logEvent("T5Erg::Discovering KVs", QStringLiteral("raw"));
    QCOMPARE(standardError.text(), QByteArray());

    // A failed open() must leave the disk as it was: the folder is still a folder, the missing one
    // was not created, and the read-only file has kept its content.
    QVERIFY(QFileInfo(dir->filePath(QStringLiteral("folder"))).isDir());
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("missing"))));
    QCOMPARE(fileBytes(readOnly), QByteArray("keep"));
}

// A disk with no room left: one line on standard error naming the file and the reason, however
// many rows follow, and the caller goes on.
void TestT5Logger::fullDisk()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    // The capture starts before open(), because the page head is the first thing that can fail to
    // be written.
    StandardErrorCapture standardError;
    T5Logger logger;
    // Linux lets /dev/full be opened and fails each write to it with "no space left". So open()
    // returns true, and the trouble has to be reported on standard error instead of through
    // errorString().
    QVERIFY(logger.open(QStringLiteral("/dev/full")));
    for (int i = 0; i < 100; ++i)
        logger.logEvent("T5Erg::PollThread->RX from KV:", QString::number(i));
    const QByteArray text = standardError.text();
    QCOMPARE(text.count('\n'), 1);
    QVERIFY2(text.startsWith("Powerhold: the debug log /dev/full could not be written (No space "
                             "left on device)"),
        text.constData());
}

// A file that fills up in the middle of a row: the row's first part is taken back, so the log
// ends on its last whole row and plays back in full.
void TestT5Logger::rowCutByTheFileSizeLimitIsTakenBack()
{
    T5Logger logger;
    // A fixed clock and one-digit row numbers give every row the same length, which the size
    // arithmetic below depends on.
    logger.setClock(fixedClock(QDate(2024, 3, 7), QTime(9, 5, 3, 7)));
    QVERIFY(logger.open(path));
    logger.logEvent(QStringLiteral("row 1"));
    // This size covers the page head and row 1. Row 2 is then written just to measure the length
    // of one row.
    const qint64 head = QFileInfo(path).size();
    logger.logEvent(QStringLiteral("row 2"));
    const qint64 rowSize = QFileInfo(path).size() - head;

    // Room for one more row and a half; beyond the limit a write fails instead of raising
    // SIGXFSZ.
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // With rows of 100 bytes the limit is head + 250. Row 2 already ends at head + 100 and row 3
    // ends at head + 200, while row 4 would need head + 300 and is cut after 50 bytes. The soft
    // limit alone is lowered, so the process may raise it again.
    limit.rlim_cur = rlim_t(head + rowSize + rowSize * 3 / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    StandardErrorCapture standardError;
    for (int i = 3; i < 8; ++i)
        logger.logEvent(QStringLiteral("row %1").arg(i));
    const QByteArray text = standardError.text();
    // The limit and the signal handler are put back before the checks, because a failed check
    // returns from the test and would leave the later tests with the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(text.count('\n'), 1);
    QVERIFY2(text.contains(path.toLocal8Bit() + " could not be written ("), text.constData());
    // Rows 2 and 3 are whole, and the half of row 4 is gone. Rows 5 to 7 must not be added either,
    // although a shorter text might have fitted.
    QCOMPARE(QFileInfo(path).size(), head + 2 * rowSize);
    QList<LogRow> rows;
    QString error;
    QVERIFY2(readLogRows(path, rows, error), qPrintable(error));
    QCOMPARE(rowTexts(rows), QStringList({ "row 1 | &nbsp;", "row 2 | &nbsp;", "row 3 | &nbsp;" }));
    // The disk has room again: still nothing more, so no row appears after a gap.
    logger.logEvent(QStringLiteral("row 8"));
    QCOMPARE(QFileInfo(path).size(), head + 2 * rowSize);
}

void TestT5Logger::twoThreadsWriteWholeRows()
{
    constexpr int kRowsPerThread = 3000;
    T5Logger logger;
    // Each stamp is one tick later than the one before, so the stamps tell the order in which
    // the rows took the clock.
    std::atomic<int> ticks { 0 };
    logger.setClock([&ticks] {
        // fetch_add() returns the old value, so the stamps start at 1 ms, above the 0 that
        // lastStamp starts with. 6000 rows take 6 seconds of clock time, far from the wrap at
        // midnight.
        return QDateTime(QDate(2024, 1, 2), QTime(0, 0).addMSecs(ticks.fetch_add(1) + 1));
    });
    logger.open(path);

    std::thread states([&logger] {
        for (int i = 0; i < kRowsPerThread; ++i)
            logger.logState(QByteArray("STATE_" + QByteArray::number(i)).constData());
    });
    std::thread events([&logger] {
        for (int i = 0; i < kRowsPerThread; ++i)
            logger.logEvent(QStringLiteral("event"), QString::number(i));
    });
    // Both threads must have ended before the file is read, or the last rows could still be
    // missing.
    states.join();
    events.join();

    QList<LogRow> rows;
    QString error;
    QVERIFY2(readLogRows(path, rows, error), qPrintable(error));
    QCOMPARE(rows.size(), 2 * kRowsPerThread);
    int nextState = 0;
    int nextEvent = 0;
    int lastStamp = 0;
    for (const LogRow &row : rows) {
        const int stamp = timeCellMilliseconds(row.time);
        // Stamps must rise strictly in file order. If a row took its stamp before waiting for its
        // turn to write, a later stamp could land in the file first and this check would fail.
        QVERIFY2(stamp > lastStamp, qPrintable(row.time));
        lastStamp = stamp;
        // How the two threads interleave is left open. The rows of each thread must keep their own
        // order, though, so each kind is counted separately and its next number is compared.
        if (row.state != QLatin1String("-")) {
            QCOMPARE(row.state, QStringLiteral("STATE_%1").arg(nextState++));
            QCOMPARE(row.event, QStringLiteral("-"));
        } else {
            QCOMPARE(row.event, QStringLiteral("event"));
            QCOMPARE(row.rawData, QString::number(nextEvent++));
        }
    }
    // The total alone could hide a lost row of one kind behind a doubled one of the other, so both
    // counts are checked.
    QCOMPARE(nextState, kRowsPerThread);
    QCOMPARE(nextEvent, kRowsPerThread);
}

QTEST_GUILESS_MAIN(TestT5Logger)
#include "tst_t5logger.moc"
