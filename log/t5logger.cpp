#include "t5logger.h"

#include <QFile>
#include <QLocale>

#include <array>
#include <charconv>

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

void T5Logger::open(const QString &fileName)
{
    const std::lock_guard lock(mutex);
    file = std::make_unique<QFile>(fileName);
    // A cancelled file dialog gives an empty name; Qt would print a warning for it, and a log
    // that cannot be opened is to stay silent. Unbuffered, each line is one write to the file.
    if (!fileName.isEmpty())
        file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);

    for (const char *text : kHeadBeforeDate)
        writeLine(line(QString::fromLatin1(text)));
    writeLine(line(QStringLiteral("      <H3>Created: ") + creationDate(clock().date())
        + QStringLiteral("</H3>")));
    for (const char *text : kHeadAfterDate)
        writeLine(line(QString::fromLatin1(text)));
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
    writeLine("  <TR>\n");
    writeLine(timeCell(time));
    writeLine(stateCell);
    writeLine(eventCell);
    writeLine(rawDataCell);
    writeLine("  </TR>\n");
    writeLine("\n");
}

void T5Logger::writeLine(QByteArrayView bytes)
{
    // A file that failed to open takes nothing; writing to it would only draw Qt warnings.
    if (!file->isOpen())
        return;
    file->write(bytes.data(), bytes.size());
}
