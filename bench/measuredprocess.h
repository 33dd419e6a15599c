// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MEASUREDPROCESS_H
#define MEASUREDPROCESS_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A program started for measuring: its standard output comes through a pipe (its errors go
// nowhere), and the CPU time and peak resident memory of the running process are read from
// /proc.
class MeasuredProcess
{
public:
    // Starts program with arguments, in the current environment plus `environment` ("NAME=value"
    // entries).
    MeasuredProcess(const std::string &program, const std::vector<std::string> &arguments,
        const std::vector<std::string> &environment);
    ~MeasuredProcess();
    MeasuredProcess(const MeasuredProcess &) = delete;
    MeasuredProcess &operator=(const MeasuredProcess &) = delete;

    bool started() const { return m_pid > 0; }

    // The next line of output without its line feed; nothing when the process closed its
    // output or did not write a whole line within the timeout.
    std::optional<std::string> readLine(int timeoutMilliseconds);
    // The lines written so far that readLine has not returned, without waiting.
    std::vector<std::string> pendingLines();

    // Nanoseconds that all threads of the process, or those named threadName, have run on a CPU
    // so far.
    long long cpuNanoseconds(const std::string &threadName = {}) const;
    // The largest resident set the process has had so far, in kibibytes.
    long long peakResidentKibibytes() const;

    // Ends the process (SIGTERM) and waits for it.
    void stop();
    // Waits for a process that ends by itself.
    void wait();

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
};

// Nanoseconds on the monotonic clock, which bench_program hands to the programs it starts.
long long monotonicNanoseconds();

#endif // MEASUREDPROCESS_H
