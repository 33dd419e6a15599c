// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MODALRUN_H
#define MODALRUN_H

#include <QDialog>
#include <QTimer>

#include <functional>

// Runs the dialog with exec() and, once its event loop runs, does what the user would do.
// If that does not end the dialog, it is ended with -1 so that the test fails instead of
// waiting for ever.
inline int execWhile(QDialog &dialog, const std::function<void()> &userAction)
{
    QTimer::singleShot(0, &dialog, [&dialog, userAction] {
        userAction();
        if (dialog.isVisible())
            dialog.done(-1);
    });
    return dialog.exec();
}

#endif // MODALRUN_H
