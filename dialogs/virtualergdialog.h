// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIRTUALERGDIALOG_H
#define VIRTUALERGDIALOG_H

#include "ui_virtualergdialog.h"

#include <QDialog>

// Where the dialog of this size goes on a screen whose free area is available: in the bottom
// right corner, clear of the gauge and the number, with room for a window manager's frame.
QPoint virtualErgPosition(const QRect &available, const QSize &size);

// A power level in percent for a virtual erg, as a slider and a spin box that follow each
// other. The main window shows it when the virtual erg is the monitor.
class VirtualErgDialog : public QDialog, public Ui_VirtualErg
{
    Q_OBJECT

public:
    explicit VirtualErgDialog(QWidget *parent);
    ~VirtualErgDialog() override;

    // Moves the dialog to its place on a screen with this free area.
    void placeBeside(const QRect &available);
};

#endif // VIRTUALERGDIALOG_H
