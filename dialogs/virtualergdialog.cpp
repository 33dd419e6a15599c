#include "virtualergdialog.h"

// The form ties slider and spin box together; the dialog adds nothing.
VirtualErgDialog::VirtualErgDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
}

VirtualErgDialog::~VirtualErgDialog() = default;
