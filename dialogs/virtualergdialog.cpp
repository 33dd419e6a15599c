// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualergdialog.h"

#include "widgets/fontsubstitutions.h"

#include <algorithm>

namespace {

constexpr int kScreenMargin = 16;
// A window manager's title bar and bottom border, which the position does not include.
constexpr int kFrameAllowance = 40;

} // namespace

QPoint virtualErgPosition(const QRect &available, const QSize &size)
{
    const int x = available.right() + 1 - kScreenMargin - size.width();
    const int y = available.bottom() + 1 - kScreenMargin - kFrameAllowance - size.height();
    return { std::max(x, available.left()), std::max(y, available.top()) };
}

// The form ties slider and spin box together.
VirtualErgDialog::VirtualErgDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    useInstalledFamilies(this);
}

VirtualErgDialog::~VirtualErgDialog() = default;

void VirtualErgDialog::placeBeside(const QRect &available)
{
    move(virtualErgPosition(available, size()));
}
