// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DEBUGLOGCHOICE_H
#define DEBUGLOGCHOICE_H

#include <QString>

// The checks made on the file chosen for the debug log before it is opened, and emptied.

// The recording that a monitor setting plays back: FILE of "replay:FILE", else an empty text.
QString replayedRecording(const QString &monitorSetting);

// Whether the two paths name one existing file, however each is spelled (relative, with "..",
// through a symbolic link). Opening the debug log on the recording being replayed would empty
// it before it is read.
bool isSameFile(const QString &path, const QString &otherPath);

// The file that the log-file dialog proposes: debug.html in the current folder when this user
// can create a file there, else in the home folder. Started from the menu, the current folder
// may be one that only root may write.
QString proposedDebugLogFile(const QString &currentFolder, const QString &homeFolder);

// A text for the rower, in English for standard error and in the rower's language for a window.
struct RowerText
{
    QString english;
    QString translated;
};

// What the rower is told, in a message box and on standard error.
RowerText recordingChosenText(const QString &recording);
RowerText logNotOpenedText(const QString &fileName, const QString &reason);
// Said on standard error only.
QString noLogChosenText();

#endif // DEBUGLOGCHOICE_H
