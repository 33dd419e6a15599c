// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SCRIPTEDMONITORTEST_H
#define SCRIPTEDMONITORTEST_H

#include "log/t5logger.h"
#include "scriptedmonitor.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Base of the tests that drive the monitor link through a scripted monitor and read back what
// it wrote to a debug log of its own. Each test function gets a fresh monitor and log.
class ScriptedMonitorTest : public QObject
{
protected:
    void setUpMonitorAndLog();
    void tearDownMonitor();
    // The log's rows as rowTexts() gives them, or one row naming why it could not be read.
    QStringList logRows() const;

    std::shared_ptr<ScriptedMonitor> monitor;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<T5Logger> logger;
    QString logPath;
};

#endif // SCRIPTEDMONITORTEST_H
