// SPDX-License-Identifier: GPL-3.0-or-later
#include "debuglogchoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {
// Supports the choice of the debug log file: it proposes a place, tells whether a chosen path is
// the recording being played back, and words the messages. replayedRecording gives an empty path
// when nothing is replayed, and isSameFile answers false for an empty path, so the two can be
// chained without a test between them. Showing the texts and acting on the answers is left to the
// caller.
constexpr char kReplayPrefix[] = "replay:";

// Whether a file can be created in the folder: tried, since permission bits do not tell (root,
// a read-only mount, access lists).
bool canCreateFileIn(const QString &folder)
{
    // The X's are replaced to make an unused name, so no existing file is touched, and the probe
    // is removed when it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".powerhold-XXXXXX")));
    return probe.open();
}
} // namespace

QString replayedRecording(const QString &monitorSetting)
{
    const QLatin1String prefix(kReplayPrefix);
    // "replay:row.log" gives "row.log". The prefix must match in lower case, and "replay:" alone
    // gives an empty text.
    return monitorSetting.startsWith(prefix) ? monitorSetting.mid(prefix.size()) : QString();
}

bool isSameFile(const QString &path, const QString &otherPath)
{
    if (path.isEmpty() || otherPath.isEmpty())
        return false;
    // Empty for a file that does not exist: a new file is never the recording.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(otherPath).canonicalFilePath();
}

QString proposedDebugLogFile(const QString &currentFolder, const QString &homeFolder)
{
    // The home folder is the fallback without a probe of its own.
    const QString folder = canCreateFileIn(currentFolder) ? currentFolder : homeFolder;
    return QDir(folder).filePath(QStringLiteral("debug.html"));
}

RowerText recordingChosenText(const QString &recording)
{
    // One array serves both texts, because the English wording is also the key by which the
    // translation is looked up.
    constexpr char text[] = QT_TRANSLATE_NOOP("DebugLogChoice",
        "%1 is the recording being played back; a debug log "
        "written there would replace it. Choose another "
        "file for the debug log.");
    const QString path = QDir::toNativeSeparators(recording);
    return { QString::fromLatin1(text).arg(path),
        QCoreApplication::translate("DebugLogChoice", text).arg(path) };
}

RowerText logNotOpenedText(const QString &fileName, const QString &reason)
{
    constexpr char text[] = QT_TRANSLATE_NOOP("DebugLogChoice",
        "The debug log %1 cannot be opened: %2. The game goes on without a debug log.");
    const QString path = QDir::toNativeSeparators(fileName);
    // Path and reason go into one arg() call, so a "%2" in a file name is not taken for the place
    // of the reason.
    return { QString::fromLatin1(text).arg(path, reason),
        QCoreApplication::translate("DebugLogChoice", text).arg(path, reason) };
}

QString noLogChosenText()
{
    return QStringLiteral("No file was chosen for the debug log. The game goes on without a "
                          "debug log.");
}
