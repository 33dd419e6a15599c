// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONFIGCHALLENGEDIALOG_H
#define CONFIGCHALLENGEDIALOG_H

#include "ui_configchallengedialog.h"

#include <QDialog>

// Asks for the rower's weight and the target power (80 W or a custom value). "Start!" stays
// disabled until the weight is acceptable and, with "Custom Challenge" chosen, the custom
// target too; the caller reads the entries from the widgets.
class ConfigChallengeDialog : public QDialog, public Ui_ConfigChallengeDialog
{
    Q_OBJECT

public:
    explicit ConfigChallengeDialog(QWidget *parent);
    ~ConfigChallengeDialog() override;

private slots:
    // Connected by name in setupUi().
    void on_weightEdit_textChanged();

private:
    void updateStartButton();
};

#endif // CONFIGCHALLENGEDIALOG_H
