// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STARTCHALLENGEDIALOG_H
#define STARTCHALLENGEDIALOG_H

#include "ui_startchallengedialog.h"

#include <QDialog>

// Tells the rower what to do before a challenge: a heading and the instructions, which the
// main window writes. A modeless panel that stays above the other windows and has no buttons.
class StartChallengeDialog : public QDialog, public Ui_StartChallengeDialog
{
    Q_OBJECT

public:
    explicit StartChallengeDialog(QWidget *parent);
    ~StartChallengeDialog() override;
};

#endif // STARTCHALLENGEDIALOG_H
