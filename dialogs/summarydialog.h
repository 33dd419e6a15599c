// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SUMMARYDIALOG_H
#define SUMMARYDIALOG_H

#include "ui_summarydialog.h"

#include <QDialog>

// Closes every challenge with its statistics, which the main window writes. "Try Again" accepts,
// "Close" rejects.
class SummaryDialog : public QDialog, public Ui_SummaryDialog
{
    Q_OBJECT

public:
    explicit SummaryDialog(QWidget *parent);
    ~SummaryDialog() override;
};

#endif // SUMMARYDIALOG_H
