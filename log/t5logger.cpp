#include "t5logger.h"

#include <QFile>
#include <QLocale>
#include <QStringConverter>
#include <QTextStream>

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

QString cell(const QString &text)
{
    return QStringLiteral("    <TD>") + text + QStringLiteral("</TD>");
}

} // namespace

T5Logger::T5Logger() = default;

T5Logger::~T5Logger() = default;

void T5Logger::open(const QString &fileName)
{
    const std::lock_guard lock(mutex);
    stream.reset();
    file = std::make_unique<QFile>(fileName);
    // A cancelled file dialog gives an empty name; Qt would print a warning for it, and a log
    // that cannot be opened is to stay silent.
    if (!fileName.isEmpty())
        file->open(QIODevice::WriteOnly | QIODevice::Truncate);
    stream = std::make_unique<QTextStream>(file.get());
    stream->setEncoding(QStringConverter::System);

    for (const char *line : kHeadBeforeDate)
        writeLine(QString::fromLatin1(line));
    writeLine(QStringLiteral("      <H3>Created: ") + creationDate(clock().date())
        + QStringLiteral("</H3>"));
    for (const char *line : kHeadAfterDate)
        writeLine(QString::fromLatin1(line));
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
    // One lock from the time stamp to the last line: rows of two threads never mix, and they
    // appear in the order of their time stamps.
    const std::lock_guard lock(mutex);
    if (!stream)
        return;
    const QTime time = clock().time();
    writeLine(QStringLiteral("  <TR>"));
    writeLine(cell(
        QString::asprintf("%d:%d:%d.%d", time.hour(), time.minute(), time.second(), time.msec())));
    writeLine(cell(state));
    writeLine(cell(event));
    writeLine(cell(rawData));
    writeLine(QStringLiteral("  </TR>"));
    writeLine(QString());
}

void T5Logger::writeLine(const QString &line)
{
    // A file that failed to open takes nothing; writing to it would only draw Qt warnings.
    if (!file->isOpen())
        return;
    *stream << line << '\n';
    stream->flush();
}
