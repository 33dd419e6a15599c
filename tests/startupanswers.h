// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STARTUPANSWERS_H
#define STARTUPANSWERS_H

#include "dialogs/configchallengedialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>

// The rower's answers to the dialogs that the main window's constructor runs modally.
struct StartUpAnswers
{
    QString weight = QStringLiteral("150");
    QString customWatts; // null: the fixed 80 W challenge
    QString logFile; // debug mode only; empty: the rower cancels the log-file dialog
    // The answers when the log-file dialog is asked again, in order; empty: cancel.
    QStringList laterLogFiles {};
    // When set, receives the file that the log-file dialog proposes before it is answered.
    std::shared_ptr<QString> proposedLogFile {};
    // When set, collects the text of every message box, each answered with its first button
    // (OK, or Yes when the file dialog asks before replacing a file).
    std::shared_ptr<QStringList> messages {};
    // The rower closes the configuration dialog with Escape instead of pressing "Start!".
    bool closeWithEscape {};
};

// Answers the log-file dialog and the configuration dialog as soon as each one runs, the way
// the rower would: typing into the fields and pressing "Start!".
inline void answerStartUpDialogs(const StartUpAnswers &answers)
{
    auto *watcher = new QTimer(qApp);
    watcher->setInterval(5);
    auto logFiles
        = std::make_shared<QStringList>(QStringList { answers.logFile } + answers.laterLogFiles);
    auto answered = std::make_shared<QPointer<QFileDialog>>();
    QObject::connect(watcher, &QTimer::timeout, watcher, [watcher, answers, logFiles, answered] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (answers.messages)
                answers.messages->append(box->text());
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->buttons().constFirst())->click();
        } else if (auto *files = qobject_cast<QFileDialog *>(modal); files && files != *answered) {
            *answered = files;
            if (answers.proposedLogFile)
                *answers.proposedLogFile = files->selectedFiles().value(0);
            const QString logFile = logFiles->isEmpty() ? QString() : logFiles->takeFirst();
            if (logFile.isEmpty()) {
                files->reject();
            } else {
                files->selectFile(logFile);
                // Queued: the dialog may ask before replacing a file, and this watcher must be
                // free to answer that.
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            }
        } else if (auto *config = qobject_cast<ConfigChallengeDialog *>(modal)) {
            QTest::keyClicks(config->weightEdit, answers.weight);
            if (!answers.customWatts.isNull()) {
                config->WattsCustomButton->setChecked(true);
                config->wattCustomEdit->setText(answers.customWatts);
            }
            if (answers.closeWithEscape)
                QTest::keyClick(config, Qt::Key_Escape);
            else
                QTest::mouseClick(config->startButton, Qt::LeftButton);
            watcher->deleteLater();
        }
    });
    watcher->start();
}

#endif // STARTUPANSWERS_H
