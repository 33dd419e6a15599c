// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedmonitortest.h"

#include "logrows.h"

#include <QTest>

// Pairs a new scripted monitor with a logger writing to a temporary folder, which logRows() later
// reads back.
void ScriptedMonitorTest::setUpMonitorAndLog()
{
    monitor = installScriptedMonitor();
    dir = std::make_unique<QTemporaryDir>();
    // A failed QVERIFY returns from this function only, leaving logger unset.
    QVERIFY(dir->isValid());
    logPath = dir->filePath(QStringLiteral("debug.html"));
    logger = std::make_unique<T5Logger>();
    logger->open(logPath);
}

void ScriptedMonitorTest::tearDownMonitor()
{
    removeScriptedMonitor();
    monitor.reset();
}

QStringList ScriptedMonitorTest::logRows() const
{
    QList<LogRow> rows;
    QString error;
    // Returned as a row, so a failed comparison shows the reason.
    if (!readLogRows(logPath, rows, error))
        return { QStringLiteral("unreadable log: ") + error };
    return rowTexts(rows);
}
