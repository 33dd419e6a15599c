// SPDX-License-Identifier: GPL-3.0-or-later
#include "startchallengedialog.h"

#include "dialogstyles.h"
#include "widgets/fontsubstitutions.h"

#include <algorithm>

namespace {
// Builds the start dialog in the shared look and works out where its panel goes: centred beside
// the gauge, just above the bottom edge.
constexpr int kWindowMargin = 8;
}

QPoint startPanelPosition(const QRect &besideGauge, const QSize &panel)
{
    const int x = besideGauge.left() + (besideGauge.width() - panel.width()) / 2;
    // A panel wider than the space starts at its left edge. QRect's bottom() is one less than top
    // plus height, hence the 1: in a 400 x 300 area at the origin, a 200 x 100 panel lands at
    // (100, 192).
    return { std::max(x, besideGauge.left()),
        besideGauge.bottom() + 1 - kWindowMargin - panel.height() };
}

StartChallengeDialog::StartChallengeDialog(QWidget *parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    setupUi(this);
    useInstalledFamilies(this);
    setStyleSheet(QString::fromLatin1(STYLE_DIALOG_BACKDROP));
    applyStyleSheet({ label, instructionsLabel }, STYLE_CLEAR_LABEL);
}

StartChallengeDialog::~StartChallengeDialog() = default;
