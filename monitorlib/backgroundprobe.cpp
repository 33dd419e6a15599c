// SPDX-License-Identifier: GPL-3.0-or-later
#include "backgroundprobe.h"

BackgroundProbe::BackgroundProbe(Probe probe, std::chrono::milliseconds grace)
    : m_probe(std::move(probe))
    , m_grace(grace)
{
}

BackgroundProbe::~BackgroundProbe()
{
    stop();
}

void BackgroundProbe::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread)
        m_thread->wait();
}

std::optional<ProbeOutcome> BackgroundProbe::latest()
{
    std::unique_lock lock(m_mutex);
    const bool unreportedSuccess = m_latest && m_latest->result == 0 && !m_reported;
    if (!m_running && !unreportedSuccess && !m_stopping) {
        if (!m_thread) {
            m_thread.reset(QThread::create([this] { run(); }));
            m_thread->start();
        }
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

void BackgroundProbe::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping)
            break;
        m_requested = false;
        lock.unlock();
        ProbeOutcome outcome = m_probe();
        lock.lock();
        m_latest = std::move(outcome);
        m_reported = false;
        m_running = false;
        m_done.notify_all();
    }
    m_running = false;
    m_done.notify_all();
}
