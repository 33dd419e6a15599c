#include "dialogstyles.h"

#include <QString>
#include <QWidget>

void applyStyleSheet(std::initializer_list<QWidget *> widgets, const char *styleSheet)
{
    const QString sheet = QString::fromLatin1(styleSheet);
    for (QWidget *widget : widgets)
        widget->setStyleSheet(sheet);
}
