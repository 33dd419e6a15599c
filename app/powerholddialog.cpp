#include "powerholddialog.h"

#include <QIcon>
#include <QTimer>

namespace {
constexpr int kTickMilliseconds = 500;
}

PowerholdDialog::PowerholdDialog(QWidget *parent, bool debugMode)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QIcon(QStringLiteral("phicon.gif")));
    this->debugMode = debugMode;

    auto *timer = new QTimer(this);
    connect(timer, SIGNAL(timeout()), this, SLOT(updateCurrentWatts()));
    timer->start(kTickMilliseconds);
}

PowerholdDialog::~PowerholdDialog() = default;

void PowerholdDialog::updateCurrentWatts()
{
}
