#include "app/debugswitch.h"
#include "app/fontsubstitutions.h"
#include "app/powerholddialog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    registerFontSubstitutions();
    PowerholdDialog window(nullptr, debugSwitch(QCoreApplication::arguments()));
    window.showMaximized();
    return application.exec();
}
