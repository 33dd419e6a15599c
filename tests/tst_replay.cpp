// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitorchoice.h"
#include "erg/monitorapi.h"
#include "erg/t5erg.h"
#include "log/t5logger.h"
#include "logrows.h"
#include "monitorlib/backendfactory.h"
#include "monitorlib/monitorerrors.h"
#include "monitorlib/monitorlibrary.h"
#include "monitorlib/sim/recordedsession.h"
#include "monitorlib/sim/replaymonitor.h"
#include "monitorlib/sim/rowingsession.h"
#include "monitorlib/sim/simulatedmonitor.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace std::chrono_literals;

namespace {

constexpr const char *kHead = "<HTML>\n"
                              "  <HEAD>\n"
                              "    <TITLE>T5Powerhold Debug Output</TITLE>\n"
                              "  </HEAD>\n"
                              "  <BODY>\n"
                              "    <CENTER>\n"
                              "      <H2>T5 Powerhold Debug Output</H2>\n"
                              "      <H3>Created: December 15, 2026</H3>\n"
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
constexpr const char *kReplyEvent = "T5Erg::PollThread->RX from KV:";
// A whole reply of 19 elements. The readings in the text agree with the bytes behind them: 01 02
// 00 00 is 513, F4 01 is 500 and 96 00 is 150.
constexpr const char *kGoodReply = "State[5] Status[0] Meters[513] Pace[500] Power[150] Raw Data [ "
                                   "1A 07 A3 05 01 02 00 00 00 A6 03 F4 01 24 B4 03 96 00 58 ]";

QByteArray row(const char *time, const char *event, const QByteArray &rawData = "&nbsp;")
{
    return QByteArray("  <TR>\n    <TD>") + time + "</TD>\n    <TD>-</TD>\n    <TD>" + event
        + "</TD>\n    <TD>" + rawData + "</TD>\n  </TR>\n\n";
}

// Returns "parsed" for a log that is accepted, so a malformed log that slips through fails the
// comparison with a readable text instead of an empty one.
std::string parseError(const QByteArray &log)
{
    std::string error;
    const std::optional<RecordedSession> session = parseRecordedSession(log.toStdString(), error);
    return session ? std::string("parsed") : error;
}

// Collects the rows whose event starts with the given text, as "event | raw data". The time is
// left out, so sessions run at different moments can be compared. If the log cannot be read, the
// error becomes the only entry and shows up in the failed comparison.
QStringList eventsNamed(const QString &path, const QString &event)
{
    QList<LogRow> rows;
    QString error;
    if (!readLogRows(path, rows, error))
        return { error };
    QStringList texts;
    for (const LogRow &logRow : rows) {
        if (logRow.event.startsWith(event))
            texts.append(logRow.event + QStringLiteral(" | ") + logRow.rawData);
    }
    return texts;
}

// A clock that moves only when told to, and a sleep that moves it and keeps a record.
struct FakeTime
{
    std::chrono::steady_clock::time_point now {};
    std::vector<std::chrono::milliseconds> sleeps;
};

} // namespace

// Reading sessions back from debug logs and playing them to the program again.
class TestReplay : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void malformedLogs_data();
    void malformedLogs();
    void readsAWholeLog();
    void cutLastRowPlaysTheRowsBefore_data();
    void cutLastRowPlaysTheRowsBefore();
    void repliesAtTheRecordedPace();
    void replayGivesTheSameReadings();
};

// Runs after each test, also after one that failed half-way. replayGivesTheSameReadings installs a
// monitor whose clock refers to local variables of that test, so it must not stay installed beyond
// it.
void TestReplay::cleanup()
{
    installMonitorBackend(nullptr);
    selectMonitor(std::nullopt);
}

void TestReplay::malformedLogs_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("error");

    const QByteArray head(kHead);
    const QByteArray identity = row("9:0:0.0", "KV Firmware Version:", "FW: 1.4");
    QTest::newRow("not a log")
        << QByteArray("seconds,watts\n0,100\n")
        << "line 1: not a Powerhold debug log: it does not start with <HTML>";
    // The first 200 bytes end inside the tenth line of the head.
    QTest::newRow("head cut short")
        << head.left(200) << "line 10: the log's table head does not end here";
    QTest::newRow("no poll at all")
        << head + identity << "line 25: no \"RX from KV:\" row: the log holds no poll reply";
    // A failed poll is kept as part of a recording, but a log without a single reply is refused.
    QTest::newRow("only failed polls")
        << head + row("9:0:0.0", "T5Erg::PollThread->Error (10): TIMEOUT_ERR No reply")
        << "line 25: no \"RX from KV:\" row: the log holds no poll reply";
    QTest::newRow("row cut short")
        << head + identity + row("9:0:0.5", kReplyEvent, kGoodReply).left(40)
        << "line 26: the last row is cut short, and no row before it holds a poll reply";
    QTest::newRow("row broken in the middle") << head + row("9:0:0.0", kReplyEvent, kGoodReply)
            + row("9:0:0.5", kReplyEvent, kGoodReply).left(40)
            + row("9:0:1.0", kReplyEvent,
                kGoodReply) << "line 28: expected the state, event and raw data cells";
    // The length of 7 is given outright for the raw bytes. Seven newlines make the garbage as long
    // as a row, so that it is judged as a bad row; bytes that do not print are expected as \x
    // escapes in the message.
    QTest::newRow("binary garbage")
        << head + row("9:0:0.0", kReplyEvent, kGoodReply) + QByteArray("\x01\xFF<TR>\t", 7)
            + QByteArray(7, '\n')
        << "line 26: expected the start of a row, found \"\\x01\\xFF<TR>\\x09\"";
    // A million characters on one line must not end up in the message: 80 are quoted, followed by
    // dots.
    QTest::newRow("long line") << head + row("9:0:0.0", kReplyEvent, kGoodReply)
            + QByteArray(1000000, '<') + QByteArray(7, '\n')
                               << "line 26: expected the start of a row, found \""
            + QString(80, '<') + "...\"";
    QTest::newRow("hour 25") << head + row("25:0:0.0", kReplyEvent, kGoodReply)
                             << "line 20: the time \"25:0:0.0\" is not a time of day H:M:S.ms";
    // Each element needs two hex digits, so the single 7 makes the whole reply invalid.
    QTest::newRow("a digit short")
        << head + identity
            + row("9:0:0.5", kReplyEvent,
                "State[5] Status[0] Meters[1] Pace[2] Power[3] Raw Data [ 1A 7 ]")
        << "line 30: the reply \"State[5] Status[0] Meters[1] Pace[2] Power[3] Raw Data [ 1A 7 ]\" "
           "is not in the poll row's form";
    // The frame status has two bits in the status byte, so 3 is the largest value that fits.
    QTest::newRow("status out of range") << head
            + row("9:0:0.5", kReplyEvent,
                "State[5] Status[4] Meters[1] Pace[2] Power[3] Raw Data [ ]")
                                         << "line 23: the reply \"State[5] Status[4] Meters[1] "
                                            "Pace[2] Power[3] Raw Data [ ]\" is not "
                                            "in the poll row's form";
    // One element more than the 64 that a poll row prints at most.
    QByteArray tooMany = "State[5] Status[0] Meters[1] Pace[2] Power[3] Raw Data [ ";
    tooMany += QByteArray("00 ").repeated(65) + "]";
    QTest::newRow("65 elements") << head + row("9:0:0.5", kReplyEvent, tooMany)
                                 << "line 23: the reply \"" + QString::fromLatin1(tooMany.left(80))
            + "...\" is not in the poll row's form";
    QByteArray shifted = head + row("9:0:0.5", kReplyEvent, kGoodReply);
    shifted.replace("\n  </TR>\n", "\n  </TR>\n</TABLE>\n");
    QTest::newRow("a line too many")
        << shifted << "line 25: expected an empty line after the row, found \"</TABLE>\"";
    QTest::newRow("failed poll without its code")
        << head + row("9:0:0.0", "T5Erg::PollThread->Error (): TIMEOUT_ERR No reply")
        << "line 22: the failed poll \"T5Erg::PollThread->Error (): TIMEOUT_ERR No reply\" has no "
           "error code";
    QTest::newRow("serial number without its prefix")
        << head + row("9:0:0.0", "KV Serial Number:", "200000042")
        << "line 23: expected \"SN: \" before the serial number";
}

void TestReplay::malformedLogs()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, error);
    QCOMPARE(QString::fromStdString(parseError(log)), error);
}

// Reads a log with each kind of row. The two replies and the failed poll become polls; the rows
// about the data length and the exit add none.
void TestReplay::readsAWholeLog()
{
    const QByteArray log = QByteArray(kHead)
        + row("23:59:59.700", "KV Firmware Version:", "FW: 1.4")
        + row("23:59:59.701", "KV Hardware Version:", "HW: Manufacturer 80, CID 1, Model 20")
        + row("23:59:59.702", "KV Serial Number:", "SN: ")
        + row("23:59:59.900", kReplyEvent,
            "State[5] Status[2] Meters[513] Pace[500] Power[150] Raw Data [ 1A 07 A3 05 01 02 00 "
            "00 00 A6 03 F4 01 24 B4 03 96 00 58 ]")
        + row("0:0:0.400", "T5Erg::PollThread->Unexpected data length returned from KV")
        + row("0:0:0.400", kReplyEvent,
            "State[9] Status[3] Meters[-1] Pace[500] Power[150] Raw Data [ FF 00 ]")
        + row("0:0:1.0", "T5Erg::PollThread->Error (-5): UNKNOWN_ERR Unknown error code")
        + row("0:0:1.500", "T5Erg::PollThread->Exiting");
    std::string error;
    const std::optional<RecordedSession> session = parseRecordedSession(log.toStdString(), error);
    QVERIFY2(session, error.c_str());
    QCOMPARE(session->firmware, std::optional<std::string>("1.4"));
    QCOMPARE(session->hardware, std::optional<std::string>("Manufacturer 80, CID 1, Model 20"));
    // An empty serial number was recorded as empty, which differs from a log that has no such row
    // and leaves the field without a value.
    QCOMPARE(session->serialNumber, std::optional<std::string>(""));
    QCOMPARE(session->polls.size(), 3u);

    const RecordedPoll &first = session->polls[0];
    QCOMPARE(first.line, 40);
    // State and frame status are put back into one byte: 2 * 16 + 5 = 0x25. The second reply gives
    // 3 * 16 + 9 = 0x39 in the same way.
    QCOMPARE(first.status, 0x25);
    QCOMPARE(first.elements.size(), 19u);
    QCOMPARE(first.elements[11], 0xF4);
    // Past midnight the time goes on counting.
    const RecordedPoll &second = session->polls[1];
    // From 23:59:59.900 to 0:0:0.400 is 500 ms. Without the carry past midnight the difference
    // would be almost a day, and negative.
    QCOMPARE(second.milliseconds - first.milliseconds, 500);
    QCOMPARE(second.status, 0x39);
    QCOMPARE(second.elements, (std::vector<uint8_t> { 0xFF, 0x00 }));
    const RecordedPoll &failed = session->polls[2];
    // The log prints the code as a signed number, and the recording keeps it as 16 bits: 65536 - 5
    // = 65531, which is 0xFFFB.
    QCOMPARE(failed.error, 0xFFFB);
    QCOMPARE(failed.errorText, std::string("Unknown error code"));
    QVERIFY(failed.elements.empty());
    QCOMPARE(failed.milliseconds - second.milliseconds, 600);
}

void TestReplay::cutLastRowPlaysTheRowsBefore_data()
{
    QTest::addColumn<int>("kept"); // bytes of the last row left in the file

    const int rowSize = row("9:0:1.0", kReplyEvent, kGoodReply).size();
    QTest::newRow("one byte") << 1;
    // 7 bytes are exactly the opening tag with its newline, so the file ends between two lines and
    // not inside one.
    QTest::newRow("its first line") << 7;
    QTest::newRow("in the time cell") << 20;
    QTest::newRow("in the raw data") << rowSize - 30;
    // Even a row with all its cells counts as cut when the empty line after it is missing, so its
    // reply is not played.
    QTest::newRow("all but the empty line") << rowSize - 1;
}

// A program that ended in the middle of a row (a full disk, a power cut) leaves a recording
// whose whole rows still play; the cut row is named.
void TestReplay::cutLastRowPlaysTheRowsBefore()
{
    QFETCH(int, kept);

    const QByteArray log = QByteArray(kHead) + row("9:0:0.0", kReplyEvent, kGoodReply)
        + row("9:0:0.5", "T5Erg::PollThread->Error (10): TIMEOUT_ERR No reply")
        + row("9:0:1.0", kReplyEvent, kGoodReply).left(kept);
    std::string error;
    const std::optional<RecordedSession> session = parseRecordedSession(log.toStdString(), error);
    QVERIFY2(session, error.c_str());
    QCOMPARE(session->polls.size(), 2u);
    QCOMPARE(session->polls[1].error, kMonitorTimeout);
    QCOMPARE(session->cutAtLine, 33);

    // The replay says where it stops, and plays.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    file.close();
    const QByteArray setting = ("replay:" + path).toLocal8Bit();
    const BackendChoice choice
        = chooseMonitorBackend(setting.constData(), "POWERHOLD_MONITOR=" + setting.toStdString());
    QVERIFY(choice.backend);
    // The count of 2 polls includes the failed one, which is played back too.
    QCOMPARE(QString::fromStdString(choice.notice),
        "POWERHOLD_MONITOR=replay:" + path + ": debug log " + path
            + ", line 33: the last row is cut short; the replay stops before it, after 2 polls");
}

// Drives the replay with a fake clock and a fake sleep, so that waits of seconds cost no time and
// each pause can be checked exactly. The low byte of the power, element 16, numbers the replies
// and shows which one was played.
void TestReplay::repliesAtTheRecordedPace()
{
    RecordedSession session;
    session.firmware = "1.4";
    const auto reply = [](int at, uint8_t power) {
        RecordedPoll poll;
        poll.milliseconds = at;
        poll.status = 0x25;
        poll.elements.assign(19, 0);
        poll.elements[16] = power;
        return poll;
    };
    RecordedPoll timeout;
    timeout.line = 61;
    timeout.milliseconds = 3800;
    timeout.error = kMonitorTimeout;
    timeout.errorText = "No reply from /dev/ttyUSB0 within 253 ms";
    session.polls = { reply(1000, 1), reply(1600, 2), reply(2700, 3), timeout, reply(60000, 4) };

    FakeTime time;
    ReplayMonitor monitor(
        session, [&time] { return time.now; },
        [&time](std::chrono::milliseconds pause) {
            time.sleeps.push_back(pause);
            time.now += pause;
        });

    std::optional<std::string> text;
    QCOMPARE(monitor.identity(IdentityField::FirmwareVersion, 0, text), kMonitorOk);
    QCOMPARE(text, std::optional<std::string>("1.4"));
    // A field that the recording lacks still succeeds, with a text that says so.
    QCOMPARE(monitor.identity(IdentityField::SerialNumber, 0, text), kMonitorOk);
    QCOMPARE(text, std::optional<std::string>("(not recorded)"));

    const std::vector<uint32_t> poll = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
    std::vector<uint32_t> answer;
    // Anything but the poll command is refused and uses up no recorded reply: the next poll still
    // gets number 1.
    QCOMPARE(monitor.command(0, { 0x80 }, answer), kMonitorBadCommand);
    QCOMPARE(monitor.command(0, poll, answer), kMonitorOk);
    QCOMPARE(answer[16], 1u);
    QCOMPARE(monitor.status(), 0x25);
    // 600 ms after the first in the recording: 100 ms have passed, 500 ms to wait.
    time.now += 100ms;
    answer.clear();
    QCOMPARE(monitor.command(0, poll, answer), kMonitorOk);
    QCOMPARE(answer[16], 2u);
    // 1100 ms in the recording, where polling paused: the replay waits no more than a second.
    answer.clear();
    QCOMPARE(monitor.command(0, poll, answer), kMonitorOk);
    QCOMPARE(answer[16], 3u);
    // Late already: no wait. The recorded failure comes back as it happened.
    time.now += 5000ms;
    // The recorded gap is 3800 - 2700 = 1100 ms, and 5000 ms have gone by already.
    QCOMPARE(monitor.command(0, poll, answer), kMonitorTimeout);
    // The text names the log line that the failure came from, taken from the line field set above.
    QCOMPARE(monitor.errorText(kMonitorTimeout),
        std::optional<std::string>(
            "No reply from /dev/ttyUSB0 within 253 ms (replayed from line 61)"));
    // The recording goes on after a failure. The gap of 56200 ms before this reply is cut to one
    // second as well.
    QCOMPARE(monitor.command(0, poll, answer), kMonitorOk);
    QCOMPARE(monitor.command(0, poll, answer), kMonitorRecordingEnded);
    QCOMPARE(monitor.errorText(kMonitorRecordingEnded),
        std::optional<std::string>("The recorded session has no more replies after its 5 polls"));
    // The first reply, the late one and the poll past the end add no pause, which leaves three for
    // six polls.
    QCOMPARE(time.sleeps, (std::vector<std::chrono::milliseconds> { 500ms, 1000ms, 1000ms }));
}

// Records a simulated session into a log, plays that log back through the same path from monitor
// to poll thread to logger, and compares the two logs. A change to how the log is written or read
// shows up here when the two no longer fit together.
void TestReplay::replayGivesTheSameReadings()
{
    constexpr int kPolls = 40;
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("recording.html"));
    const QString replay = dir.filePath(QStringLiteral("replay.html"));

    // A session with the simulated rower, 500 ms a poll on a clock of its own that each poll
    // moves on; the poll that reads it the last time asks polling to stop after its pass.
    std::atomic<int> polls { 0 };
    PollThread *polling = nullptr; // set before polling starts
    installMonitorBackend(
        std::make_shared<SimulatedMonitor>(RowingSession::builtIn(), [&polls, &polling] {
            const int poll = polls++;
            // Polls are numbered from 0, so number 39 is the fortieth. The request comes from the
            // poll thread itself in the middle of a pass; that pass still finishes and logs its
            // reply, which gives exactly 40 rows.
            if (poll + 1 == kPolls)
                polling->requestStop();
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(poll * 500));
        }));
    {
        T5Logger logger;
        logger.open(recording);
        T5Erg erg;
        erg.init(true, &logger);
        erg.discoverMonitors();
        // Has to come before the launch, because the clock above follows this pointer on the poll
        // thread.
        polling = &erg.pollThread;
        // No sleep between polls: the session's time comes from the counting clock, so the
        // readings do not depend on how fast the passes run.
        erg.pollThread.setPollInterval(0ms);
        QVERIFY(erg.launchPollThread());
        QVERIFY(erg.pollThread.wait(60000));
    }

    // Played back, until the recording runs out and the poll fails.
    installMonitorBackend(nullptr);
    selectMonitorChoice(
        { QStringLiteral("replay:") + recording, MonitorSource::Environment }, QString());
    {
        T5Logger logger;
        logger.open(replay);
        T5Erg erg;
        erg.init(true, &logger);
        erg.discoverMonitors();
        QVERIFY(erg.monitorFound());
        erg.pollThread.setPollInterval(0ms);
        QVERIFY(erg.launchPollThread());
        // This session gets no stop request. The thread ends because the poll after the last
        // recorded one fails.
        QVERIFY(erg.pollThread.wait(60000));
    }

    const QStringList recorded = eventsNamed(recording, QStringLiteral("T5Erg::PollThread->RX"));
    QCOMPARE(recorded.size(), kPolls);
    // The rower warms up: the readings change along the session.
    QVERIFY(recorded.first() != recorded.last());
    QCOMPARE(eventsNamed(replay, QStringLiteral("T5Erg::PollThread->RX")), recorded);
    QCOMPARE(
        eventsNamed(replay, QStringLiteral("KV ")), eventsNamed(recording, QStringLiteral("KV ")));
    // The failure at the end must be the one error logged; another one earlier would make the list
    // longer.
    QCOMPARE(eventsNamed(replay, QStringLiteral("T5Erg::PollThread->Error")),
        QStringList { "T5Erg::PollThread->Error (19): RECORDING_END_ERR The recorded session has "
                      "no more replies after its 40 polls | &nbsp;" });
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
