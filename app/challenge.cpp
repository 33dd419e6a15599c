// SPDX-License-Identifier: GPL-3.0-or-later
#include "challenge.h"

#include "app/challengefigures.h"
#include "log/t5logger.h"

namespace {

constexpr quint32 kStalledTicksToEnd = 5;

} // namespace

Challenge::Challenge(Monitor &monitor, Clock clock, T5Logger *log)
    : monitor(monitor)
    , clock(std::move(clock))
    , logger(log)
{
}

void Challenge::configure(quint32 targetWatts, qint32 weightPounds)
{
    this->targetWatts = targetWatts;
    userWeight = weightPounds;
    appState = APPSTATE_CONFIGURED;
}

bool Challenge::waitingToBegin() const
{
    return appState == APPSTATE_CAPTUREBOGUSWATTS || appState == APPSTATE_WAITFORVALIDWATTS
        || appState == APPSTATE_WAITFORTARGETWATTS;
}

void Challenge::startOver()
{
    if (appState != APPSTATE_UNCONFIGURED)
        appState = APPSTATE_CONFIGURED;
}

void Challenge::tryAgain()
{
    lastDistance = 0;
    stalledTicks = 0;
    appState = APPSTATE_CONFIGURED;
}

Challenge::Step Challenge::tick()
{
    switch (appState) {
    case APPSTATE_CONFIGURED:
        logState("APPSTATE_CONFIGURED");
        if (monitor.pollingStopped()) {
            logEvent("Launching Erg Communications Thread");
            monitor.launchPolling();
        }
        appState = APPSTATE_CAPTUREBOGUSWATTS;
        logState("APPSTATE_CAPTUREBOGUSWATTS");
        return {};
    case APPSTATE_CAPTUREBOGUSWATTS:
        // The reading now may be stale; only one from a later reply counts as fresh, whatever
        // its value: a steady power must start the challenge too.
        staleReplyCount = monitor.replyCount();
        appState = APPSTATE_WAITFORVALIDWATTS;
        logState("APPSTATE_WAITFORVALIDWATTS");
        return {};
    case APPSTATE_WAITFORVALIDWATTS:
        if (monitor.replyCount() == staleReplyCount)
            return {};
        appState = APPSTATE_WAITFORTARGETWATTS;
        logState("APPSTATE_WAITFORTARGETWATTS");
        return { monitor.power() };
    case APPSTATE_WAITFORTARGETWATTS:
        return beginWhenOnTarget();
    case APPSTATE_GAMEON:
        return stepRunning();
    default:
        return {};
    }
}

Challenge::Step Challenge::beginWhenOnTarget()
{
    Step step;
    if (monitor.power() >= targetWatts) {
        // The count first: the distance read after it is at least as new as its reply.
        lastReplyCount = monitor.replyCount();
        startDistance = monitor.meters();
        startTime = clock();
        distance = 0;
        caloriesShown = 0;
        appState = APPSTATE_GAMEON;
        logState("APPSTATE_GAMEON");
        step.began = true;
    }
    step.watts = monitor.power();
    return step;
}

// A tick shows whether the rower stopped only when it has something new to tell: a reply that
// came since the tick before and shows no progress. Without one (the reply is late, which on a
// busy machine or a slow line happens often) it says nothing, unless polling has stopped: then
// no reply will come again, and the frozen distance counts, as it does for a monitor that stopped
// answering.
bool Challenge::stalledSinceLastTick()
{
    const quint32 replies = monitor.replyCount();
    const bool fresh = replies != lastReplyCount;
    lastReplyCount = replies;
    if (!fresh)
        return monitor.pollingStopped();
    return monitor.meters() == lastDistance;
}

// One tick of the running challenge. The poll thread may store a new reading at any moment,
// so each use of a reading reads it afresh.
Challenge::Step Challenge::stepRunning()
{
    // Counted over the whole challenge, in a row or not.
    if (stalledSinceLastTick())
        ++stalledTicks;
    lastDistance = monitor.meters();
    seconds = quint32((clock() - startTime) / 1000);
    distance = distanceSinceStart(monitor.meters(), startDistance, distance);
    const quint32 pace = monitor.pace();
    Step step;
    step.watts = monitor.power();

    const CalorieEstimate estimate = estimateCalories(pace, userWeight, seconds);
    caloriesShown = caloriesToShow(estimate.calories, caloriesShown);
    if (logger)
        logger->logEvent("Calories Burned Computation", calorieLogText(estimate));

    if (stalledTicks > kStalledTicksToEnd || monitor.power() < targetWatts) {
        logState("APPSTATE_GAMEOVER");
        // The reason follows a reading of its own, not the test that ended the challenge.
        logEvent(monitor.power() < targetWatts ? "Game over due to watts falling below threshold"
                                               : "Game over due to rower stopped rowing");
        step.over = true;
    } else {
        step.running = true;
    }
    return step;
}

void Challenge::logState(const char *state)
{
    if (logger)
        logger->logState(state);
}

void Challenge::logEvent(const char *event)
{
    if (logger)
        logger->logEvent(event);
}
