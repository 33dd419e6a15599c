// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LOGROWS_H
#define LOGROWS_H

#include <QList>
#include <QString>
#include <QStringList>

// Reads back a debug log written by T5Logger, for tests.
struct LogRow
{
    QString time;
    QString state;
    QString event;
    QString rawData;
};

constexpr int kLogHeadLines = 18;

// The rows after the 18-line head. Any line that is not where a whole row puts it (a row cut
// short, lines of two rows mixed) makes it return false with error naming the line.
bool readLogRows(const QString &path, QList<LogRow> &rows, QString &error);

// "EVENT | RAW DATA" for each event row and "STATE" for each state row: short to compare.
QStringList rowTexts(const QList<LogRow> &rows);

// Milliseconds since midnight of a time cell such as "9:5:3.7".
int timeCellMilliseconds(const QString &time);

#endif // LOGROWS_H
