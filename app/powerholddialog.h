#ifndef POWERHOLDDIALOG_H
#define POWERHOLDDIALOG_H

#include "ui_powerholddialog.h"

#include <QDialog>

// The main window: the rower's statistics, the gauge and the current watts. A 500 ms timer
// drives everything the program does after start-up.
class PowerholdDialog : public QDialog, public Ui_PowerholdDialog
{
    Q_OBJECT

public:
    PowerholdDialog(QWidget *parent, bool debugMode);
    ~PowerholdDialog() override;

private slots:
    void updateCurrentWatts();

private:
    bool debugMode = false;
};

#endif // POWERHOLDDIALOG_H
