#include "steadysession.h"

#include <QFile>

std::string steadySessionText()
{
    return "# seconds,watts\n0,0\n2,100\n86400,100\n";
}

QString writeSteadySession(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const std::string text = steadySessionText();
    file.write(text.data(), qint64(text.size()));
    return QStringLiteral("sim:") + path;
}
