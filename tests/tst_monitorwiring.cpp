// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitorchoice.h"
#include "erg/t5erg.h"
#include "log/t5logger.h"
#include "logrows.h"
#include "monitorlib/monitorlibrary.h"
#include "scriptedmonitor.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kDayMilliseconds = 24 * 60 * 60 * 1000;
constexpr int kPollPeriod = 500;

// Log cells hold a time of day without a date, so a span across midnight comes out negative and
// gets one day added back: from 23:59:59.900 to 0:0:0.400 is 400 - 86399900 = -86399500, which
// becomes 500. The rows must lie less than a day apart.
int millisecondsBetween(const LogRow &from, const LogRow &to)
{
    const int span = timeCellMilliseconds(to.time) - timeCellMilliseconds(from.time);
    return span < 0 ? span + kDayMilliseconds : span;
}

// Reads the whole file afresh on each call, so it can be asked repeatedly while the logger is
// still writing. A file that cannot be opened counts as 0, which keeps a waiting caller waiting.
int countOf(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count(text)) : 0;
}

} // namespace

// The log, the monitor link and the simulated rower put together as the main window does.
class TestMonitorWiring : public QObject
{
    Q_OBJECT

private slots:
    void simulatedRowerEndToEnd();
};

void TestMonitorWiring::simulatedRowerEndToEnd()
{
    removeScriptedMonitor();
    selectMonitorChoice({ QStringLiteral("sim"), MonitorSource::Environment }, QString());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("debug.html"));

    T5Logger logger;
    logger.open(path);
    {
        // The logger sits outside this block because erg is handed its address and has to be gone
        // before it.
        T5Erg erg;
        erg.init(true, &logger);
        erg.discoverMonitors();
        QVERIFY(erg.monitorFound());
        QVERIFY(erg.launchPollThread());
        // Seven replies give six gaps to measure further down. At 500 ms a poll that takes about 3
        // s, well inside the 20 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(countOf(path, "RX from KV:") >= 7, 20000);
        QVERIFY(erg.killPollThread());
        // Waits for the thread to end, so that its exit row is in the log before the rows are
        // read.
        QVERIFY(erg.pollThread.wait(10000));
    }

    QList<LogRow> rows;
    QString error;
    QVERIFY2(readLogRows(path, rows, error), qPrintable(error));
    const QStringList texts = rowTexts(rows);
    QCOMPARE(texts.mid(0, 8),
        (QStringList {
            "T5Erg::Initializing DDI | &nbsp;",
            "T5Erg::Initializing CSAFE | &nbsp;",
            "T5Erg::Discovering KVs | &nbsp;",
            "KV Firmware Version: | FW: SIM 1.0",
            "KV Hardware Version: | HW: SIMULATED ROWER",
            "KV Serial Number: | SN: SIM0000001",
            "T5Erg::1 KV20s and 0 KV30s discovered | &nbsp;",
            "T5Erg::Launching erg communcations thread | &nbsp;",
        }));
    QCOMPARE(texts.last(), QStringLiteral("T5Erg::PollThread->Exiting | &nbsp;"));
    // A missing row gives -1, which the check against the eight start-up rows rejects as well.
    const int kill = texts.indexOf("T5Erg::Killing erg communications thread | &nbsp;");
    QVERIFY(kill >= 8);
    // The stop takes effect at the end of the pass under way: at most one more reply.
    QVERIFY(texts.size() - 1 - kill <= 2);

    static const QRegularExpression rx(QStringLiteral(
        "^State\\[(\\d+)\\] Status\\[0\\] Meters\\[(\\d+)\\] Pace\\[(\\d+)\\] Power\\[(\\d+)\\] "
        "Raw Data \\[ 1A 07 A3 05 ([0-9A-F]{2} ){15}\\]$"));
    QList<LogRow> replies;
    for (const LogRow &row : rows) {
        if (row.event == QLatin1String("T5Erg::PollThread->RX from KV:")) {
            QVERIFY2(rx.match(row.rawData).hasMatch(), qPrintable(row.rawData));
            replies.append(row);
        }
    }
    QVERIFY(replies.size() >= 7);
    // Starting at -1 lets a first reply of 0 m and 0 W pass the comparisons, of which the one for
    // power is strict.
    int lastMeters = -1;
    int lastPower = -1;
    for (int i = 0; i < replies.size(); ++i) {
        const QRegularExpressionMatch match = rx.match(replies[i].rawData);
        const int meters = match.captured(2).toInt();
        const int pace = match.captured(3).toInt();
        const int power = match.captured(4).toInt();
        // The session warms up from 0 W: power, and with it the distance, rise from poll to poll.
        QVERIFY2(power > lastPower && meters >= lastMeters, qPrintable(replies[i].rawData));
        if (i > 0) {
            QVERIFY(pace > 0);
            const double p = pace / 1000.0;
            // Power goes with the inverse cube of the pace: pace 300 gives p = 0.3 and 2.8 / 0.027
            // = 103.7 W. The tolerance of 5 percent plus half a watt takes up the rounding of both
            // readings to whole numbers.
            QVERIFY(std::abs(2.8 / (p * p * p) - power) <= 0.05 * power + 0.5);
            // A poll takes its 500 ms sleep; far longer would mean the thread stalls.
            const int gap = millisecondsBetween(replies[i - 1], replies[i]);
            // Both times are whole milliseconds, so a full period can show as 1 ms less: gaps from
            // 499 to 1499 pass.
            QVERIFY2(
                gap >= kPollPeriod - 1 && gap < 3 * kPollPeriod, qPrintable(QString::number(gap)));
        }
        lastMeters = meters;
        lastPower = power;
    }
    QVERIFY(lastMeters > 0);
    const int stopDelay = millisecondsBetween(rows[kill], rows.last());
    QVERIFY2(stopDelay <= 2 * kPollPeriod, qPrintable(QString::number(stopDelay)));
    selectMonitor(std::nullopt);
}

QTEST_GUILESS_MAIN(TestMonitorWiring)
#include "tst_monitorwiring.moc"
