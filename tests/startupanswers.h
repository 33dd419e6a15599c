#ifndef STARTUPANSWERS_H
#define STARTUPANSWERS_H

#include "dialogs/configchallengedialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

// The rower's answers to the dialogs that the main window's constructor runs modally.
struct StartUpAnswers
{
    QString weight = QStringLiteral("150");
    QString customWatts; // null: the fixed 80 W challenge
    QString logFile; // debug mode only; empty: the rower cancels the log-file dialog
};

// Answers the log-file dialog and the configuration dialog as soon as each one runs, the way
// the rower would: typing into the fields and pressing "Start!".
inline void answerStartUpDialogs(const StartUpAnswers &answers)
{
    auto *watcher = new QTimer(qApp);
    watcher->setInterval(5);
    QObject::connect(watcher, &QTimer::timeout, watcher, [watcher, answers] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            if (answers.logFile.isEmpty()) {
                files->reject();
            } else {
                files->selectFile(answers.logFile);
                QMetaObject::invokeMethod(files, "accept");
            }
        } else if (auto *config = qobject_cast<ConfigChallengeDialog *>(modal)) {
            QTest::keyClicks(config->weightEdit, answers.weight);
            if (!answers.customWatts.isNull()) {
                config->WattsCustomButton->setChecked(true);
                config->wattCustomEdit->setText(answers.customWatts);
            }
            QTest::mouseClick(config->startButton, Qt::LeftButton);
            watcher->deleteLater();
        }
    });
    watcher->start();
}

#endif // STARTUPANSWERS_H
