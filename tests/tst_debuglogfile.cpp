// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/debuglogchoice.h"
#include "app/monitorchoice.h"
#include "app/powerholddialog.h"
#include "monitorlib/monitorlibrary.h"
#include "standarderror.h"
#include "startupanswers.h"
#include "widgets/fontsubstitutions.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The file that the main window opens for the debug log at start, as the rower chooses it.
class TestDebugLogFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void replayedRecording_data();
    void replayedRecording();
    void logFileThatCannotBeOpened_data();
    void logFileThatCannotBeOpened();
    void recordingIsNeverTheLog_data();
    void recordingIsNeverTheLog();
    void proposedInAWritableFolder_data();
    void proposedInAWritableFolder();
};

void TestDebugLogFile::initTestCase()
{
    registerFontSubstitutions();
    selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
}

void TestDebugLogFile::cleanup()
{
    selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
}

void TestDebugLogFile::replayedRecording_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("recording");

    QTest::newRow("replay") << "replay:/home/rower/debug.html"
                            << "/home/rower/debug.html";
    QTest::newRow("relative, with a colon") << "replay:logs/a:b.html"
                                            << "logs/a:b.html";
    QTest::newRow("replay without a file") << "replay:"
                                           << "";
    QTest::newRow("simulated rower") << "sim:session.txt"
                                     << "";
    QTest::newRow("serial") << "serial:/dev/ttyUSB0"
                            << "";
    QTest::newRow("unset") << ""
                           << "";
}

void TestDebugLogFile::replayedRecording()
{
    QFETCH(QString, setting);
    QFETCH(QString, recording);
    QCOMPARE(::replayedRecording(setting), recording);
}

void TestDebugLogFile::logFileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("logFile"); // @ stands for a temporary folder
    QTest::addColumn<QString>("reason"); // empty: the dialog was cancelled

    // The file dialog itself refuses a missing folder; the system refuses to create a file in
    // a read-only folder, and in /sys even to root.
    QTest::newRow("read-only folder") << "@/readonly/debug.html"
                                      << "Permission denied";
    QTest::newRow("system folder") << "/sys/debug.html"
                                   << "Permission denied";
    QTest::newRow("cancelled") << ""
                               << "";
}

// The rower learns that no log is written, and why, once; the program then plays on.
void TestDebugLogFile::logFileThatCannotBeOpened()
{
    QFETCH(QString, logFile);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
    QVERIFY(QFile::setPermissions(
        dir.filePath(QStringLiteral("readonly")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (logFile.contains(QLatin1String("readonly")) && geteuid() == 0)
        QSKIP("root may write into a read-only folder");
    logFile.replace('@', dir.path());

    auto messages = std::make_shared<QStringList>();
    StartUpAnswers answers;
    answers.logFile = logFile;
    answers.messages = messages;
    answerStartUpDialogs(answers);
    StandardErrorCapture standardError;
    PowerholdDialog window(nullptr, true);
    const QString printed = QString::fromLocal8Bit(standardError.text());
    // Said before the monitor is set up, which is said next.
    const QString monitorLine
        = QStringLiteral("Powerhold: monitor none (from POWERHOLD_MONITOR)\n");

    QCOMPARE(window.wattmeter->target(), 80);
    if (reason.isEmpty()) {
        QCOMPARE(*messages, QStringList());
        QCOMPARE(printed,
            QStringLiteral("Powerhold: No file was chosen for the debug log. The "
                           "game goes on without a debug log.\n")
                + monitorLine);
        return;
    }
    const QString text = QStringLiteral("The debug log %1 cannot be opened: %2. The game goes on "
                                        "without a debug log.")
                             .arg(logFile, reason);
    QCOMPARE(*messages, QStringList { text });
    QCOMPARE(printed, "Powerhold: " + text + "\n" + monitorLine);
}

void TestDebugLogFile::recordingIsNeverTheLog_data()
{
    QTest::addColumn<QString>("chosen"); // the rower's first answer, within the folder
    QTest::addColumn<QString>("later"); // the answer when asked again; empty: cancel

    QTest::newRow("the same path") << "recording.html"
                                   << "debug.html";
    QTest::newRow("another spelling") << "sub/../recording.html"
                                      << "debug.html";
    QTest::newRow("a link to it") << "link.html"
                                  << "debug.html";
    QTest::newRow("then cancelled") << "recording.html"
                                    << "";
}

// The debug log's file is emptied when it opens: the recording being played back must never be
// it, however the rower names it. The rower is told and asked again.
void TestDebugLogFile::recordingIsNeverTheLog()
{
    QFETCH(QString, chosen);
    QFETCH(QString, later);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString recording = dir.filePath(QStringLiteral("recording.html"));
    QFile file(recording);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a log, but it must stay");
    file.close();
    QVERIFY(QFile::link(recording, dir.filePath(QStringLiteral("link.html"))));
    selectMonitorChoice(
        { QStringLiteral("replay:") + recording, MonitorSource::CommandLine }, QString());

    auto messages = std::make_shared<QStringList>();
    StartUpAnswers answers;
    answers.logFile = dir.filePath(chosen);
    answers.laterLogFiles = QStringList { later.isEmpty() ? QString() : dir.filePath(later) };
    answers.messages = messages;
    answerStartUpDialogs(answers);
    StandardErrorCapture standardError;
    {
        PowerholdDialog window(nullptr, true);
    }
    const QByteArray printed = standardError.text();

    QFile kept(recording);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("not a log, but it must stay"));
    const RowerText told = recordingChosenText(recording);
    QVERIFY2(messages->contains(told.translated), qPrintable(messages->join('\n')));
    QCOMPARE(printed.count(("Powerhold: " + told.english + "\n").toLocal8Bit()), 1);
    if (!later.isEmpty()) {
        QFile log(dir.filePath(later));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().startsWith("<HTML>\n"));
    }
}

void TestDebugLogFile::proposedInAWritableFolder_data()
{
    QTest::addColumn<QString>("currentFolder"); // @ stands for a temporary folder
    QTest::addColumn<bool>("inCurrentFolder"); // else in the home folder

    // /sys refuses new files even to root; the menu may start the program in a folder that
    // only root may write, or one that has since been removed.
    QTest::newRow("writable folder") << "@" << true;
    QTest::newRow("system folder") << "/sys" << false;
    QTest::newRow("read-only folder") << "@/readonly" << false;
    QTest::newRow("removed folder") << "@/removed" << false;
}

// The log-file dialog proposes debug.html where this user can write it; the rest of the dialog
// and what follows stay as they were.
void TestDebugLogFile::proposedInAWritableFolder()
{
    QFETCH(QString, currentFolder);
    QFETCH(bool, inCurrentFolder);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
    QVERIFY(QFile::setPermissions(
        dir.filePath(QStringLiteral("readonly")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (currentFolder.contains(QLatin1String("readonly")) && geteuid() == 0)
        QSKIP("root may write into a read-only folder");
    currentFolder.replace('@', dir.path());
    const QString home = QDir::homePath();
    const QString expected
        = QDir(inCurrentFolder ? currentFolder : home).filePath(QStringLiteral("debug.html"));

    QCOMPARE(proposedDebugLogFile(currentFolder, home), expected);

    // As the program asks at start, from that folder.
    if (currentFolder.endsWith(QLatin1String("removed")))
        return; // a folder that does not exist cannot be the current one
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(currentFolder));
    auto proposed = std::make_shared<QString>();
    StartUpAnswers answers;
    answers.proposedLogFile = proposed;
    answerStartUpDialogs(answers);
    StandardErrorCapture standardError;
    PowerholdDialog window(nullptr, true);
    QDir::setCurrent(before);
    QCOMPARE(QFileInfo(*proposed).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
}

QTEST_MAIN(TestDebugLogFile)
#include "tst_debuglogfile.moc"
