// SPDX-License-Identifier: GPL-3.0-or-later
// Rows per second through the debug log, each line flushed to the file on its own, against the
// same bytes written from plain C with one fwrite and one fflush per line; and two threads
// writing rows at once against one.

#include "erg/pollreply.h"
#include "log/t5logger.h"
#include "ratioreporter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRateGoal = 0.7;
constexpr double kTwoThreadGoal = 0.9;
constexpr const char *kRowsCounter = "items_per_second";
const QDateTime kStamp(QDate(2024, 3, 9), QTime(9, 5, 3, 7));

// The row that the poll thread writes twice a second: a good reply with its raw data.
struct PollRow
{
    QString event = QStringLiteral("T5Erg::PollThread->RX from KV:");
    QString rawData;

    PollRow()
    {
        const uint32_t reply[kPollReplyLength] = { 0xF1, 0x81, 0xA3, 0x04, 0x1C, 0x2B, 0x00, 0x00,
            0x00, 0xA6, 0x02, 0xF4, 0x01, 0x00, 0xB4, 0x03, 0x96, 0x00, 0xF2 };
        rawData = pollReplyText(
            PollStatus { 5, 0 }, PollReadings { 11036, 500, 150 }, reply, kPollReplyLength);
    }
};

// The lines of that row exactly as the log writes them, for the plain C writer.
std::vector<std::string> pollRowLines(const PollRow &row)
{
    const QTime time = kStamp.time();
    const QString cell = QString::asprintf(
        "    <TD>%d:%d:%d.%d</TD>", time.hour(), time.minute(), time.second(), time.msec());
    const QStringList lines = { QStringLiteral("  <TR>"), cell, QStringLiteral("    <TD>-</TD>"),
        QStringLiteral("    <TD>") + row.event + QStringLiteral("</TD>"),
        QStringLiteral("    <TD>") + row.rawData + QStringLiteral("</TD>"),
        QStringLiteral("  </TR>"), QString() };
    std::vector<std::string> bytes;
    for (const QString &line : lines)
        bytes.push_back((line + QLatin1Char('\n')).toLocal8Bit().toStdString());
    return bytes;
}

void registerPlainWriter(const QString &path, const PollRow &row)
{
    auto lines = std::make_shared<std::vector<std::string>>(pollRowLines(row));
    const std::string file = path.toLocal8Bit().toStdString();
    benchmark::RegisterBenchmark("log/plain-c", [lines, file](benchmark::State &state) {
        FILE *out = std::fopen(file.c_str(), "w");
        if (!out) {
            state.SkipWithError("cannot open the file");
            return;
        }
        for (auto _ : state) {
            for (const std::string &line : *lines) {
                std::fwrite(line.data(), 1, line.size(), out);
                std::fflush(out);
            }
        }
        std::fclose(out);
        state.SetItemsProcessed(state.iterations());
    })->UseRealTime();
}

void registerLogger(const QString &path, const PollRow &row)
{
    // One log for both benchmarks, opened before any thread writes to it, as the program does.
    auto logger = std::make_shared<T5Logger>();
    logger->open(path);
    benchmark::RegisterBenchmark("log/rows",
        [logger, row](benchmark::State &state) {
            for (auto _ : state)
                logger->logEvent(row.event, row.rawData);
            state.SetItemsProcessed(state.iterations());
        })
        ->UseRealTime()
        ->Threads(1)
        ->Threads(2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const PollRow row;
    registerPlainWriter(folder.filePath(QStringLiteral("plain.html")), row);
    registerLogger(folder.filePath(QStringLiteral("debug.html")), row);
    return runBenchmarks(argc, argv,
        { RatioGoal::rateAtLeast("log rows, one thread", "log/rows/real_time/threads:1",
              "log/plain-c/real_time", kRateGoal, kRowsCounter),
            RatioGoal::rateAtLeast("log rows, two threads at once", "log/rows/real_time/threads:2",
                "log/rows/real_time/threads:1", kTwoThreadGoal, kRowsCounter) });
}
