// SPDX-License-Identifier: GPL-3.0-or-later
#include "configchallengedialog.h"

#include "dialogstyles.h"
#include "widgets/fontsubstitutions.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {
// Two or three digits, no leading zero: 10 to 999 pounds.
constexpr char kWeightPattern[] = "[1-9][0-9]{1,2}";
// 100 to 399 or 10 to 99 watts.
constexpr char kCustomWattsPattern[] = "[1-3][0-9]{2}|[1-9][0-9]";
}

ConfigChallengeDialog::ConfigChallengeDialog(QWidget *parent)
    : QDialog(parent, Qt::CustomizeWindowHint)
{
    setupUi(this);
    useInstalledFamilies(this);
    setStyleSheet(QString::fromLatin1(STYLE_DIALOG_BACKDROP));
    applyStyleSheet({ label, label_2, label_4, label_5, label_6 }, STYLE_CLEAR_LABEL);
    Watts80Button->setStyleSheet(radioButtonStyleSheet());
    WattsCustomButton->setStyleSheet(radioButtonStyleSheet());
    startButton->setStyleSheet(switchableButtonStyleSheet());

    // The validator matches the whole text against the pattern; a text that can still grow
    // into a match (the empty text too) is kept as intermediate, anything else is refused.
    weightEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString::fromLatin1(kWeightPattern)), this));
    wattCustomEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString::fromLatin1(kCustomWattsPattern)), this));

    connect(startButton, &QPushButton::clicked, this, &QDialog::accept);
    // Typing a custom target means the rower wants it: choose it for them. Only edits by the
    // rower count, not texts set by code.
    connect(wattCustomEdit, &QLineEdit::textEdited, WattsCustomButton,
        [this] { WattsCustomButton->setChecked(true); });
    connect(
        WattsCustomButton, &QRadioButton::toggled, this, &ConfigChallengeDialog::updateStartButton);
    connect(
        wattCustomEdit, &QLineEdit::textChanged, this, &ConfigChallengeDialog::updateStartButton);
}

ConfigChallengeDialog::~ConfigChallengeDialog() = default;

void ConfigChallengeDialog::on_weightEdit_textChanged()
{
    updateStartButton();
}

void ConfigChallengeDialog::updateStartButton()
{
    // An empty or one-digit custom target would start a challenge against a target below the
    // lowest accepted one.
    const bool targetAcceptable
        = !WattsCustomButton->isChecked() || wattCustomEdit->hasAcceptableInput();
    startButton->setEnabled(weightEdit->hasAcceptableInput() && targetAcceptable);
}
