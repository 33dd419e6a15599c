// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorfailures.h"

#include "monitorerrors.h"

#include <cctype>

namespace {

// Error texts end up in one cell of the debug log.
std::string oneLine(std::string text)
{
    for (char &c : text) {
        // Without the cast, bytes from 0x80 up, as in UTF-8 text, would compare as negative where
        // char is signed and be blanked.
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return text;
}

std::string capitalised(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

uint16_t MonitorFailures::failed(uint16_t code, const std::string &detail)
{
    const std::lock_guard lock(m_mutex);
    m_lastError = code;
    m_lastErrorText = capitalised(oneLine(detail));
    return code;
}

uint16_t MonitorFailures::discoveryFailed(uint16_t code, const std::string &detail)
{
    const std::lock_guard lock(m_mutex);
    // Kept without the capital because text() puts it after "No monitor found: "; only the copy in
    // m_lastErrorText is capitalised.
    m_discoveryFailure = oneLine(detail);
    m_lastError = code;
    m_lastErrorText = capitalised(m_discoveryFailure);
    return code;
}

void MonitorFailures::discoverySucceeded()
{
    const std::lock_guard lock(m_mutex);
    m_discoveryFailure.clear();
}

void MonitorFailures::commandSucceeded()
{
    const std::lock_guard lock(m_mutex);
    // The old text stays behind, but text() never hands out m_lastErrorText for kMonitorOk.
    m_lastError = kMonitorOk;
}

std::optional<std::string> MonitorFailures::text(uint16_t code) const
{
    const std::lock_guard lock(m_mutex);
    // Tested before the last error, so a stored discovery cause answers for "not found" whatever
    // code was recorded with it or since.
    if (code == kMonitorNotFound && !m_discoveryFailure.empty())
        return "No monitor found: " + m_discoveryFailure;
    if (code != kMonitorOk && code == m_lastError)
        return m_lastErrorText;
    return std::nullopt;
}
