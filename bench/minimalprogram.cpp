// The smallest Qt Widgets program that does what Powerhold does at its least: one dialog,
// maximised as Powerhold's window is, so that both hold a backing store of the whole screen; one
// label at its own size; and a 500 ms timer that writes a new number into it. bench_program
// measures Powerhold against it.

#include "firstframeprobe.h"
#include "offscreenplatform.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int kTickMilliseconds = 500;
constexpr int kLabelMargin = 11;

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    QApplication application(argc, argv);
    FirstFrameProbe probe;
    QDialog window;
    auto *label = new QLabel(QStringLiteral("0000"), &window);
    label->move(kLabelMargin, kLabelMargin);
    label->resize(label->sizeHint());
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, label,
                     [label, &ticks] { label->setText(QString::number(++ticks)); });
    timer.start(kTickMilliseconds);
    window.showMaximized();
    return application.exec();
}
