// SPDX-License-Identifier: GPL-3.0-or-later
#include "summarydialog.h"

#include "dialogstyles.h"
#include "widgets/fontsubstitutions.h"

// Sets up the summary window that ends a challenge and maps its two buttons to the dialog's
// result, accepted for resetButton and rejected for closeButton. setupUi runs first because it
// creates the labels and buttons that the later lines style and connect.
SummaryDialog::SummaryDialog(QWidget *parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    setupUi(this);
    useInstalledFamilies(this);
    setStyleSheet(QString::fromLatin1(STYLE_DIALOG_BACKDROP));
    applyStyleSheet({ label_2, label_7, labelTime, labelMeters, labelCalories }, STYLE_CLEAR_LABEL);
    applyStyleSheet({ resetButton, closeButton }, STYLE_BLUE_BUTTON);

    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(resetButton, &QPushButton::clicked, this, &QDialog::accept);
}

SummaryDialog::~SummaryDialog() = default;
