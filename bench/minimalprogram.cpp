// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt Widgets program that does what Powerhold does at its least: one dialog,
// maximised as Powerhold's window is, so that both hold a backing store of the whole screen; one
// label at its own size; and a 500 ms timer that writes a new number into it. bench_program
// measures Powerhold against it.
//
// Started with --numbers it does instead the least that Powerhold's window does on each tick of a
// challenge: it shows the time, the metres and the calories rowed and the current watts, in
// Powerhold's faces and sizes and on its white background, and repaints an area laid out where
// and as large as the gauge with one fill. A second thread wakes every 500 ms and stores three
// readings, as a poll of a monitor that answers at once would; each tick shows them. That is the
// floor of a running challenge: the work a rower sees, and the poll the design needs.

#include "firstframeprobe.h"
#include "gaugearea.h"
#include "offscreenplatform.h"
#include "widgets/fontsubstitutions.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr int kTickMilliseconds = 500;
constexpr int kLabelMargin = 11;
constexpr int kStatisticMinimumWidth = 340;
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

// The readings of a monitor that answers at once, stored by the thread that polls it.
struct Readings
{
    std::atomic<std::uint32_t> power { 0 };
    std::atomic<std::uint32_t> pace { 0 };
    std::atomic<std::uint32_t> meters { 0 }; // tenths of a metre
    std::atomic<bool> stopping { false };
};

// Wakes every tick until asked to stop and stores three new readings each time.
void poll(Readings &readings)
{
    auto wake = std::chrono::steady_clock::now();
    for (std::uint32_t polls = 1; !readings.stopping.load(); ++polls) {
        wake += std::chrono::milliseconds(kTickMilliseconds);
        std::this_thread::sleep_until(wake);
        readings.power.store(100 + polls % kWattsSwing);
        readings.pace.store(300);
        readings.meters.store(polls * kTenthsPerTick);
    }
}

void addSpacer(QHBoxLayout *row)
{
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QLabel *addLabel(QVBoxLayout *column, int pointSize)
{
    auto *label = new QLabel;
    label->setFont(QFont(installedFamily(QStringLiteral("Impact")), pointSize));
    column->addWidget(label);
    return label;
}

QLabel *addStatistic(QVBoxLayout *column)
{
    QLabel *label = addLabel(column, kStatisticPointSize);
    label->setMinimumWidth(kStatisticMinimumWidth);
    return label;
}

// Three columns as in Powerhold's window: the statistics, the gauge's area and the watts.
void showChallengeNumbers(QDialog &window, QTimer &timer, const Readings &readings)
{
    window.setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto *row = new QHBoxLayout(&window);
    auto *statistics = new QVBoxLayout;
    QLabel *time = addStatistic(statistics);
    QLabel *metres = addStatistic(statistics);
    QLabel *calories = addStatistic(statistics);
    statistics->addStretch();
    auto *gauge = new GaugeArea;
    auto *number = new QVBoxLayout;
    QLabel *watts = addLabel(number, kNumberPointSize);
    number->addStretch();
    addSpacer(row);
    row->addLayout(statistics);
    addSpacer(row);
    row->addWidget(gauge);
    addSpacer(row);
    row->addLayout(number);
    addSpacer(row);
    QObject::connect(&timer, &QTimer::timeout, &window, [=, &readings, ticks = 0]() mutable {
        ++ticks;
        const int seconds = ticks / kTicksPerSecond;
        const std::uint32_t power = readings.power.load();
        time->setText(QString::asprintf("Time Rowed: %02d:%02d", seconds / 60, seconds % 60));
        metres->setText(QString::asprintf("Meters Rowed: %u", readings.meters.load() / 10));
        calories->setText(QString::asprintf(
            "Calories Burned: %u", ticks / kTicksPerCalorie + readings.pace.load() / 1000));
        watts->setText(QString::asprintf("%u", power));
        gauge->setColour(QColor::fromHsv(int(power % 360), 255, 255));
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
    Readings readings;
    std::unique_ptr<QThread> poller;
    if (argc > 1 && std::strcmp(argv[1], "--numbers") == 0) {
        showChallengeNumbers(window, timer, readings);
        // Named as Powerhold's poll thread is, so that bench_program finds both alike.
        poller.reset(QThread::create(poll, std::ref(readings)));
        poller->setObjectName(QStringLiteral("PollThread"));
        poller->start();
    } else {
        showOneNumber(window, timer);
    }
    timer.start(kTickMilliseconds);
    window.showMaximized();
    const int result = application.exec();
    readings.stopping.store(true);
    if (poller)
        poller->wait();
    return result;
}
