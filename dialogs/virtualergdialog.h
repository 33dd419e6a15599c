#ifndef VIRTUALERGDIALOG_H
#define VIRTUALERGDIALOG_H

#include "ui_virtualergdialog.h"

#include <QDialog>

// A power level in percent for a virtual erg, as a slider and a spin box that follow each
// other. The main window creates it and nothing shows it yet.
class VirtualErgDialog : public QDialog, public Ui_VirtualErg
{
    Q_OBJECT

public:
    explicit VirtualErgDialog(QWidget *parent);
    ~VirtualErgDialog() override;
};

#endif // VIRTUALERGDIALOG_H
