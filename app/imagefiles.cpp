// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagefiles.h"

#include <QFileInfo>

// A relative name is looked for on disk; the resource path goes unchecked.
QString imageFile(const QString &name)
{
    if (QFileInfo(name).isFile())
        return name;
    return QStringLiteral(":/images/") + name;
}
