// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt Widgets program that does what Powerhold does at its least: one dialog,
// maximised as Powerhold's window is, so that both hold a backing store of the whole screen; one
// label at its own size; and a 500 ms timer that writes a new number into it. bench_program
// measures Powerhold against it.
//
// Started with --numbers it shows instead what Powerhold's window changes in text on each tick
// of a challenge: the time, the metres and the calories rowed and the current watts, in
// Powerhold's faces and sizes and on its white background, laid out in a column. That is the
// floor of showing those numbers with Qt's labels, without the gauge and without the monitor.

#include "firstframeprobe.h"
#include "offscreenplatform.h"
#include "widgets/fontsubstitutions.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kTickMilliseconds = 500;
constexpr int kLabelMargin = 11;
constexpr int kStatisticPointSize = 26;
constexpr int kNumberPointSize = 48;
constexpr int kTicksPerSecond = 2;
constexpr int kTenthsPerTick = 17; // about 3.3 m/s
constexpr int kTicksPerCalorie = 5;
constexpr int kWattsSwing = 30;

void showOneNumber(QDialog &window, QTimer &timer)
{
    auto *label = new QLabel(QStringLiteral("0000"), &window);
    label->move(kLabelMargin, kLabelMargin);
    label->resize(label->sizeHint());
    QObject::connect(&timer, &QTimer::timeout, label,
        [label, ticks = 0]() mutable { label->setText(QString::number(++ticks)); });
}

QLabel *addLabel(QVBoxLayout *column, int pointSize)
{
    auto *label = new QLabel;
    label->setFont(QFont(installedFamily(QStringLiteral("Impact")), pointSize));
    column->addWidget(label);
    return label;
}

void showChallengeNumbers(QDialog &window, QTimer &timer)
{
    window.setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto *column = new QVBoxLayout(&window);
    QLabel *time = addLabel(column, kStatisticPointSize);
    QLabel *metres = addLabel(column, kStatisticPointSize);
    QLabel *calories = addLabel(column, kStatisticPointSize);
    QLabel *watts = addLabel(column, kNumberPointSize);
    column->addStretch();
    QObject::connect(&timer, &QTimer::timeout, &window, [=, ticks = 0]() mutable {
        ++ticks;
        const int seconds = ticks / kTicksPerSecond;
        time->setText(QString::asprintf("Time Rowed: %02d:%02d", seconds / 60, seconds % 60));
        metres->setText(QString::asprintf("Meters Rowed: %d", ticks * kTenthsPerTick / 10));
        calories->setText(QString::asprintf("Calories Burned: %d", ticks / kTicksPerCalorie));
        watts->setText(QString::asprintf("%d", 100 + ticks % kWattsSwing));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    QApplication application(argc, argv);
    FirstFrameProbe probe;
    QDialog window;
    QTimer timer;
    if (argc > 1 && std::strcmp(argv[1], "--numbers") == 0)
        showChallengeNumbers(window, timer);
    else
        showOneNumber(window, timer);
    timer.start(kTickMilliseconds);
    window.showMaximized();
    return application.exec();
}
