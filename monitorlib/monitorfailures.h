// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORFAILURES_H
#define MONITORFAILURES_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// What a monitor backend says about its last failure: the code and the detail that goes with
// it (the device and the system's reason), and the cause of the last failed discovery, which the
// program reports with the code for "not found" alone. Read by whichever thread logs an error;
// every call is thread safe.
class MonitorFailures
{
public:
    // Records a failure and returns its code.
    uint16_t failed(uint16_t code, const std::string &detail);
    // Records a failed discovery, whose cause also stands behind "not found".
    uint16_t discoveryFailed(uint16_t code, const std::string &detail);
    void discoverySucceeded();
    // The last command succeeded: its code explains nothing any more.
    void commandSucceeded();
    // The detail for code, if the last failure had this code; nothing to use the fixed text.
    std::optional<std::string> text(uint16_t code) const;

private:
    mutable std::mutex m_mutex;
    uint16_t m_lastError = 0;
    std::string m_lastErrorText;
    std::string m_discoveryFailure;
};

#endif // MONITORFAILURES_H
