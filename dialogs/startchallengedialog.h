// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STARTCHALLENGEDIALOG_H
#define STARTCHALLENGEDIALOG_H

#include "ui_startchallengedialog.h"

#include <QDialog>

// Where the panel of this size goes in the main window, in the window's own coordinates, given
// the part of the window left of the gauge: at its foot, over the logo and below the statistics,
// centred across it so that it keeps clear of the gauge wherever there is room.
QPoint startPanelPosition(const QRect &besideGauge, const QSize &panel);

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
