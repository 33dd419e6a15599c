// SPDX-License-Identifier: GPL-3.0-or-later
#include "tickbenchmark.h"

#include "app/powerholddialog.h"
#include "benchsession.h"
#include "configurationanswer.h"
#include "monitorlib/monitorlibrary.h"
#include "monitorlib/sim/rowingsession.h"
#include "taggingmonitor.h"
#include "widgets/fontsubstitutions.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

namespace {

// Brings the main window into a running challenge and then lets a benchmark drive it tick by tick.
// Set-up stops the window's timer, shortens the poll interval and ticks by hand until the
// challenge begins or time runs out. From then on the caller alternates waiting for a fresh
// reading with giving a tick, and resets the stall count so that the challenge goes on. A separate
// window with a single label gives the cost of a bare text change for comparison.
constexpr int kSetUpTickMilliseconds = 100;
constexpr int kSetUpMilliseconds = 15000;
constexpr int kNumberPointSize = 48;
// The monitor is polled this often here, so that every tick can show a new reading.
constexpr std::chrono::milliseconds kQuickPolls { 1 };
constexpr int kFirstWatts = 100;
constexpr int kLastWatts = 199;

} // namespace

std::unique_ptr<PowerholdDialog> TickBenchmark::runningChallenge()
{
    answerConfiguration();
    auto window = std::make_unique<PowerholdDialog>(nullptr, false);
    // With the timer stopped, updates come from the ticks given here, so the benchmark decides
    // when each one happens.
    window->findChild<QTimer *>()->stop();
    // Before the poll thread starts.
    window->erg.pollThread.setPollInterval(kQuickPolls);
    window->showMaximized();
    QElapsedTimer clock;
    clock.start();
    // Ticks about every 100 ms for at most 15 seconds, processing events in between so that the
    // window can react.
    while (!gameOn(*window) && clock.elapsed() < kSetUpMilliseconds) {
        tick(*window);
        QCoreApplication::processEvents();
        QThread::msleep(kSetUpTickMilliseconds);
    }
    // The loop also ends when time runs out, so the state is checked again before the window is
    // handed on.
    if (!gameOn(*window))
        return nullptr;
    return window;
}

std::unique_ptr<PowerholdDialog> TickBenchmark::runningChallengeOnTaggedRower(const char *program)
{
    std::string error;
    // Installed before the window is made, so that the challenge is set up against the tagged
    // rower.
    installMonitorBackend(
        std::make_shared<TaggingMonitor>(*RowingSession::parse(benchSessionText(), error)));
    std::unique_ptr<PowerholdDialog> window = runningChallenge();
    if (!window)
        std::fprintf(stderr, "%s: the challenge did not begin\n", program);
    return window;
}

void TickBenchmark::awaitNewReading(const PowerholdDialog &window)
{
    const QString shown = window.currentWattsLabel->text();
    // Returns at once if the stored power already differs from the label. No events are processed
    // here, and there is no time limit, so polling must be running.
    while (QString::number(window.erg.pollThread.power()) == shown)
        QThread::yieldCurrentThread();
}

void TickBenchmark::awaitNextReading(const PowerholdDialog &window)
{
    // Taken on entry, so a reading that arrived earlier does not end the wait. Successive tags
    // differ, so with the tagged rower one new reply is enough.
    const quint32 held = window.erg.pollThread.power();
    while (window.erg.pollThread.power() == held)
        QThread::yieldCurrentThread();
}

void TickBenchmark::tick(PowerholdDialog &window)
{
    // The slot is looked up by name at run time, so renaming it in the window would still compile
    // but no longer tick.
    QMetaObject::invokeMethod(&window, "updateCurrentWatts");
}

void TickBenchmark::keepRowing(PowerholdDialog &window)
{
    window.stalledTicks = 0;
}

bool TickBenchmark::gameOn(const PowerholdDialog &window)
{
    return window.appState == APPSTATE_GAMEON;
}

// The window must be made before the label, which takes it as parent and is deleted along with it.
LabelTickWindow::LabelTickWindow()
    : m_window(std::make_unique<QDialog>())
    , m_label(new QLabel(QString::number(kFirstWatts), m_window.get()))
{
    m_label->setFont(QFont(installedFamily(QStringLiteral("Impact")), kNumberPointSize));
    m_label->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(m_window.get()))->addWidget(m_label);
    m_window->show();
}

// Defined here because destroying the window needs the full QDialog type, which the header just
// declares.
LabelTickWindow::~LabelTickWindow() = default;

void LabelTickWindow::nextText()
{
    const int watts = m_label->text().toInt();
    // Goes from 100 up to 199 and back to 100, which keeps three digits and changes the text at
    // each step.
    m_label->setText(QString::number(watts == kLastWatts ? kFirstWatts : watts + 1));
}
