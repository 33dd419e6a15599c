// SPDX-License-Identifier: GPL-3.0-or-later
#include "startchallengedialog.h"

#include "dialogstyles.h"
#include "widgets/fontsubstitutions.h"

StartChallengeDialog::StartChallengeDialog(QWidget *parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    setupUi(this);
    useInstalledFamilies(this);
    setStyleSheet(QString::fromLatin1(STYLE_DIALOG_BACKDROP));
    applyStyleSheet({ label, instructionsLabel }, STYLE_CLEAR_LABEL);
}

StartChallengeDialog::~StartChallengeDialog() = default;
