// SPDX-License-Identifier: GPL-3.0-or-later
#include "t5logger.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <array>
#include <charconv>
#include <cstdio>

namespace {

constexpr const char *kHeadBeforeDate[] = {
    "<HTML>",
    "  <HEAD>",
    "    <TITLE>T5Powerhold Debug Output</TITLE>",
    "  </HEAD>",
    "  <BODY>",
    "    <CENTER>",
    "      <H2>T5 Powerhold Debug Output</H2>",
};

constexpr const char *kHeadAfterDate[] = {
    "    </CENTER>",
    "    <HR></HR>",
    "    <TABLE WIDTH=100% BORDER=1>",
    "      <TR>",
    "        <TD ALIGN=CENTER>TIME</TD>",
    "        <TD ALIGN=CENTER>STATE</TD>",
    "        <TD ALIGN=CENTER>EVENT</TD>",
    "        <TD ALIGN=CENTER>RAW DATA</TD>",
    "     </TR>",
    "",
};

constexpr const char *kNoRawData = "&nbsp;";
constexpr const char *kEmptyColumn = "-";

QString creationDate(const QDate &date)
{
    return QLocale::system().monthName(date.month(), QLocale::LongFormat)
        + QString::asprintf(" %d, %d", date.day(), date.year());
}

// A line of the file: the text in the system's encoding (as QString::toLocal8Bit gives it) and
// the line feed.
QByteArray line(const QString &text)
{
    return text.toLocal8Bit() + '\n';
}

QByteArray cell(const QString &text)
{
    return "    <TD>" + text.toLocal8Bit() + "</TD>\n";
}

// The time cell, "    <TD>H:M:S.MS</TD>" with plain decimal numbers, made without the cost of
// a printf-style formatter.
QByteArray timeCell(const QTime &time)
{
    std::array<char, 64> text {};
    char *end = text.data();
    const auto append = [&end](const char *literal) {
        for (; *literal; ++literal)
            *end++ = *literal;
    };
    const auto number = [&end, &text](int value) {
        end = std::to_chars(end, text.data() + text.size(), value).ptr;
    };
    append("    <TD>");
    number(time.hour());
    append(":");
    number(time.minute());
    append(":");
    number(time.second());
    append(".");
    number(time.msec());
    append("</TD>\n");
    return QByteArray(text.data(), end - text.data());
}

} // namespace

T5Logger::T5Logger() = default;

T5Logger::~T5Logger() = default;

bool T5Logger::open(const QString &fileName)
{
    const std::lock_guard lock(mutex);
    file = std::make_unique<QFile>(fileName);
    wholeRowsEnd = 0;
    writeFailed = false;
    // A cancelled file dialog gives an empty name; Qt would print a warning for it. Unbuffered,
    // each row is one write to the file.
    if (fileName.isEmpty())
        return false;
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;

    QByteArray head;
    for (const char *text : kHeadBeforeDate)
        head += line(QString::fromLatin1(text));
    head += line(QStringLiteral("      <H3>Created: ") + creationDate(clock().date())
        + QStringLiteral("</H3>"));
    for (const char *text : kHeadAfterDate)
        head += line(QString::fromLatin1(text));
    writeLines(head);
    return true;
}

QString T5Logger::errorString() const
{
    const std::lock_guard lock(mutex);
    if (!file || file->fileName().isEmpty())
        return QStringLiteral("no file name");
    return file->errorString();
}

void T5Logger::logState(const char *state)
{
    writeRow(QString::fromLocal8Bit(state), kEmptyColumn, kEmptyColumn);
}

void T5Logger::logEvent(const QString &event, const QString &rawData)
{
    writeRow(kEmptyColumn, event, rawData);
}

void T5Logger::logEvent(const char *event, const QString &rawData)
{
    writeRow(kEmptyColumn, QString::fromLocal8Bit(event), rawData);
}

void T5Logger::logEvent(const QString &event, const char *rawData)
{
    writeRow(kEmptyColumn, event, QString::fromLocal8Bit(rawData));
}

void T5Logger::logEvent(const QString &event)
{
    writeRow(kEmptyColumn, event, kNoRawData);
}

void T5Logger::logEvent(const char *event)
{
    writeRow(kEmptyColumn, QString::fromLocal8Bit(event), kNoRawData);
}

void T5Logger::setClock(Clock newClock)
{
    const std::lock_guard lock(mutex);
    clock = std::move(newClock);
}

void T5Logger::writeRow(const QString &state, const QString &event, const QString &rawData)
{
    // The texts are encoded before the lock is taken, so that another thread waits only for the
    // writes.
    const QByteArray stateCell = cell(state);
    const QByteArray eventCell = cell(event);
    const QByteArray rawDataCell = cell(rawData);

    // One lock from the time stamp to the last line: rows of two threads never mix, and they
    // appear in the order of their time stamps.
    const std::lock_guard lock(mutex);
    if (!file)
        return;
    const QTime time = clock().time();
    writeLines("  <TR>\n" + timeCell(time) + stateCell + eventCell + rawDataCell
        + "  </TR>\n"
          "\n");
}

void T5Logger::writeLines(QByteArrayView bytes)
{
    // A file that failed to open, or to take a row, takes nothing more; writing to it would
    // only draw Qt warnings or leave pieces of rows.
    if (!file->isOpen() || writeFailed)
        return;
    if (file->write(bytes.data(), bytes.size()) == bytes.size()) {
        wholeRowsEnd += bytes.size();
        return;
    }
    writeFailed = true;
    const QString reason = file->errorString();
    // What part of the row made it is taken back, so that the file ends on a whole row.
    file->resize(wholeRowsEnd);
    std::fprintf(stderr,
        "Powerhold: the debug log %s could not be written (%s); it ends here, and the "
        "game goes on without it\n",
        qPrintable(QDir::toNativeSeparators(file->fileName())), qPrintable(reason));
    std::fflush(stderr);
}
