#include "app/debugswitch.h"
#include "app/fontsubstitutions.h"
#include "app/powerholddialog.h"
#include "app/version.h"
#include "app/versionswitch.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (versionSwitch(argc, argv))
        return std::puts(versionLine()) < 0 ? 1 : 0;
    QApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(POWERHOLD_VERSION));
    registerFontSubstitutions();
    PowerholdDialog window(nullptr, debugSwitch(QCoreApplication::arguments()));
    window.showMaximized();
    return application.exec();
}
