// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogstyles.h"

#include <QString>
#include <QWidget>

// Applies shared style sheets to widgets and joins style fragments into complete sheets.
void applyStyleSheet(std::initializer_list<QWidget *> widgets, const char *styleSheet)
{
    const QString sheet = QString::fromLatin1(styleSheet);
    for (QWidget *widget : widgets)
        widget->setStyleSheet(sheet);
}

QString radioButtonStyleSheet()
{
    // The bare declarations need a selector around them, because a sheet cannot mix them with full
    // rules such as the indicator's. Both fragments are filled in by one `arg` call.
    return QStringLiteral("QRadioButton { %1 }\n%2")
        .arg(QString::fromLatin1(STYLE_CLEAR_LABEL), QString::fromLatin1(STYLE_RADIO_INDICATOR));
}

QString switchableButtonStyleSheet()
{
    return QStringLiteral("QPushButton { %1 }\n%2")
        .arg(QString::fromLatin1(STYLE_BLUE_BUTTON), QString::fromLatin1(STYLE_DISABLED_BUTTON));
}
