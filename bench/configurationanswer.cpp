// SPDX-License-Identifier: GPL-3.0-or-later
#include "configurationanswer.h"

#include "dialogs/configchallengedialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Looks for the modal configuration dialog on a timer, fills in the weight and presses the start
// button. The timer also fires inside the dialog's own event loop, while the code that opened it
// is blocked.
constexpr int kLookIntervalMilliseconds = 5;

} // namespace

void answerConfiguration(const QString &weight)
{
    auto *watcher = new QTimer(qApp);
    watcher->setInterval(kLookIntervalMilliseconds);
    QObject::connect(watcher, &QTimer::timeout, watcher, [watcher, weight] {
        auto *config = qobject_cast<ConfigChallengeDialog *>(QApplication::activeModalWidget());
        if (!config)
            return;
        // The weight must be in place before the click.
        config->weightEdit->setText(weight);
        config->startButton->click();
        watcher->deleteLater();
    });
    watcher->start();
}
