// SPDX-License-Identifier: GPL-3.0-or-later
#include "backgroundprobe.h"

BackgroundProbe::BackgroundProbe(Probe probe, std::chrono::milliseconds grace)
    : m_probe(std::move(probe))
    , m_grace(grace)
{
}

BackgroundProbe::~BackgroundProbe()
{
    // The thread works on this object's members, so it has to end before they are destroyed.
    stop();
}

void BackgroundProbe::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Waited for with the mutex released, since run() needs it to finish.
    if (m_thread)
        m_thread->wait();
}

std::optional<ProbeOutcome> BackgroundProbe::latest()
{
    std::unique_lock lock(m_mutex);
    // A success not yet handed out holds back the next look, whose outcome would overwrite it. A
    // failure does not, and is answered again if the new look outlasts the grace.
    const bool unreportedSuccess = m_latest && m_latest->result == 0 && !m_reported;
    if (!m_running && !unreportedSuccess && !m_stopping) {
        startThread();
        m_requested = true;
        m_running = true;
        m_wake.notify_all();
        // Only for the look it started: one still under way from before is slow already.
        m_done.wait_for(lock, m_grace, [this] { return !m_running; });
    }
    // A success already answered is no news while the next look is under way.
    if (!m_latest || (m_latest->result == 0 && m_reported))
        return std::nullopt;
    m_reported = true;
    return m_latest;
}

bool BackgroundProbe::runWithin(std::function<void()> task, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    if (m_stopping)
        return false;
    startThread();
    m_tasks.push_back(std::move(task));
    // Tasks end in queue order, so a count is enough: the fifth task queued has ended once
    // m_tasksDone reaches 5.
    const uint64_t ticket = ++m_tasksQueued;
    m_wake.notify_all();
    return m_done.wait_for(lock, wait, [this, ticket] { return m_tasksDone >= ticket; });
}

void BackgroundProbe::startThread()
{
    if (!m_thread) {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }
}

void BackgroundProbe::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || !m_tasks.empty() || m_stopping; });
        if (m_stopping)
            break;
        // Queued tasks go before a requested look.
        if (!m_tasks.empty()) {
            const std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            ++m_tasksDone;
            m_done.notify_all();
            continue;
        }
        m_requested = false;
        // The look runs unlocked, because wait_for() in latest() must get the mutex back before it
        // can return when the grace is over.
        lock.unlock();
        ProbeOutcome outcome = m_probe();
        lock.lock();
        m_latest = std::move(outcome);
        m_reported = false;
        m_running = false;
        m_done.notify_all();
    }
    // A look requested but never begun would otherwise keep latest() waiting for its whole grace.
    m_running = false;
    m_done.notify_all();
}
