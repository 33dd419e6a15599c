// SPDX-License-Identifier: GPL-3.0-or-later
#include "automonitorswitch.h"

#include "backendfactory.h"

#include <utility>

AutoMonitorSwitch::AutoMonitorSwitch(Look look, std::chrono::milliseconds pace)
    : m_look(std::move(look))
    , m_pace(pace)
    , m_thread([this] { run(); })
{
}

AutoMonitorSwitch::~AutoMonitorSwitch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool AutoMonitorSwitch::found() const
{
    const std::lock_guard lock(m_mutex);
    return m_found.has_value();
}

std::optional<LateMonitor> AutoMonitorSwitch::take()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_found, std::nullopt);
}

void AutoMonitorSwitch::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        std::optional<LateMonitor> monitor = m_look();
        lock.lock();
        if (monitor) {
            m_found = std::move(monitor);
            return;
        }
        m_wake.wait_for(lock, m_pace, [this] { return m_stopping; });
    }
}

std::optional<LateMonitor> lookForMonitorOnUsb(const std::string &setting, const std::string &name)
{
    // The factory's own choice, so that the monitor is set up, and described, as at start.
    BackendChoice choice = chooseMonitorBackend(setting.c_str(), name);
    if (!choice.backend || choice.backend->simulated())
        return std::nullopt;
    return LateMonitor { std::move(choice.backend), std::move(choice.detail) };
}
