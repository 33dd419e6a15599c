// SPDX-License-Identifier: GPL-3.0-or-later
#include "logrows.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Parses a debug log strictly by line position, so that a damaged row is reported instead of
// skipped. readLogRows walks the lines after the head in steps of seven and takes each cell
// through cellText; rowTexts and timeCellMilliseconds then turn the parsed cells into values that
// are easy to compare.
bool cellText(const QString &line, QString &text)
{
    if (!line.startsWith(QLatin1String("    <TD>")) || !line.endsWith(QLatin1String("</TD>")))
        return false;
    // 8 is the length of the indented opening tag and 5 that of the closing one; an empty cell
    // gives an empty text.
    text = line.mid(8, line.size() - 8 - 5);
    return true;
}

} // namespace

bool readLogRows(const QString &path, QList<LogRow> &rows, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    // The text ends with a line feed, so the split leaves one empty piece after it.
    if (lines.size() < kLogHeadLines + 1 || !lines.last().isEmpty()) {
        error = QStringLiteral("the file does not end with a whole line after the head");
        return false;
    }
    rows.clear();
    const int end = lines.size() - 1;
    // A row is seven lines: the opening tag, four cells, the closing tag and an empty line. On
    // failure, rows keeps those read before the bad one.
    for (int at = kLogHeadLines; at < end; at += 7) {
        LogRow row;
        const auto fail = [&](int offset) {
            error = QStringLiteral("line %1 is out of place: \"%2\"")
                        .arg(at + offset + 1)
                        .arg(at + offset < end ? lines.at(at + offset) : QStringLiteral("<end>"));
            return false;
        };
        // Checked before any line of the row is read, so the indexing below stays in range; the
        // error then names "<end>".
        if (at + 7 > end)
            return fail(end - at);
        if (lines.at(at) != QLatin1String("  <TR>"))
            return fail(0);
        if (!cellText(lines.at(at + 1), row.time))
            return fail(1);
        if (!cellText(lines.at(at + 2), row.state))
            return fail(2);
        if (!cellText(lines.at(at + 3), row.event))
            return fail(3);
        if (!cellText(lines.at(at + 4), row.rawData))
            return fail(4);
        if (lines.at(at + 5) != QLatin1String("  </TR>"))
            return fail(5);
        if (!lines.at(at + 6).isEmpty())
            return fail(6);
        rows.append(row);
    }
    return true;
}

QStringList rowTexts(const QList<LogRow> &rows)
{
    QStringList texts;
    for (const LogRow &row : rows)
        texts.append(row.state != QLatin1String("-")
                ? row.state
                : row.event + QStringLiteral(" | ") + row.rawData);
    return texts;
}

int timeCellMilliseconds(const QString &time)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+):(\\d+):(\\d+)\\.(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(time);
    if (!match.hasMatch())
        return -1;
    // The last group is a whole number of milliseconds, not a decimal fraction: "9:5:3.7" gives
    // 32703 * 1000 + 7 = 32703007.
    return ((match.captured(1).toInt() * 60 + match.captured(2).toInt()) * 60
               + match.captured(3).toInt())
        * 1000
        + match.captured(4).toInt();
}
