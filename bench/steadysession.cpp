#include "steadysession.h"

#include <QFile>

QString writeSteadySession(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The warm-up gives readings that change, which the challenge waits for before it begins.
    file.write("# seconds,watts\n0,0\n2,100\n86400,100\n");
    return QStringLiteral("sim:") + path;
}
