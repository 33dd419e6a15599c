// SPDX-License-Identifier: GPL-3.0-or-later
#include "measuredprocess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

// Starts a program with its standard output on a pipe, hands that output over line by line, and
// reads the process's CPU time and peak memory from /proc. The process id and the pipe's read end
// are the shared state. The figures have to be taken before stop() or wait(), which forget the
// process id, while output still in the pipe can be read afterwards.
extern char **environ;

namespace {

// Gives 0 when the file cannot be opened, so a thread that ends while the threads are being listed
// adds nothing.
long long readFirstNumber(const std::string &path)
{
    std::ifstream file(path);
    long long value = 0;
    file >> value;
    return value;
}

std::string readFirstLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

long long monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

MeasuredProcess::MeasuredProcess(const std::string &program,
    const std::vector<std::string> &arguments, const std::vector<std::string> &environment)
{
    int pipeEnds[2];
    // Both members stay at -1 here, so started() is false and readLine() returns nothing.
    if (pipe(pipeEnds) != 0)
        return;
    std::vector<std::string> variables;
    for (char **entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    variables.insert(variables.end(), environment.begin(), environment.end());
    // These pointers lead into the strings of variables, which must not grow or change before the
    // spawn.
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = { program };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    // The child carries these actions out in the order they are added: the pipe has to become its
    // standard output before the pipe's own descriptors are closed.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // Qt's notes about the platform would only clutter the benchmark's output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the pipe would never report its end after the child
    // exits.
    close(pipeEnds[1]);
    m_output = pipeEnds[0];
}

MeasuredProcess::~MeasuredProcess()
{
    stop();
    if (m_output >= 0)
        close(m_output);
}

std::optional<std::string> MeasuredProcess::readLine(int timeoutMilliseconds)
{
    const long long deadline = monotonicNanoseconds() + timeoutMilliseconds * 1000000LL;
    for (;;) {
        // One read can bring several lines, so the buffer is searched before the pipe is waited
        // on.
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        if (m_output < 0)
            return std::nullopt;
        // With a timeout of 0, or once the deadline has passed, this is 0 and poll only checks
        // what is there.
        const long long left = std::max(0LL, (deadline - monotonicNanoseconds()) / 1000000);
        pollfd output { m_output, POLLIN, 0 };
        if (poll(&output, 1, static_cast<int>(left)) <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t count = read(m_output, chunk, sizeof chunk);
        // A last piece without a line feed stays in the buffer and is not returned.
        if (count <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

std::vector<std::string> MeasuredProcess::pendingLines()
{
    std::vector<std::string> lines;
    while (std::optional<std::string> line = readLine(0))
        lines.push_back(*line);
    return lines;
}

long long MeasuredProcess::cpuNanoseconds(const std::string &threadName) const
{
    // The first field of each thread's schedstat is its time on a CPU, in nanoseconds.
    const std::string tasks = "/proc/" + std::to_string(m_pid) + "/task";
    DIR *folder = opendir(tasks.c_str());
    if (!folder)
        return 0;
    long long total = 0;
    while (dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        // The kernel keeps at most 15 characters of a thread's name, so a longer threadName
        // matches nothing.
        if (threadName.empty() || readFirstLine(task + "/comm") == threadName)
            total += readFirstNumber(task + "/schedstat");
    }
    closedir(folder);
    return total;
}

long long MeasuredProcess::peakResidentKibibytes() const
{
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of the label: "VmHWM:   51200 kB" gives 51200.
            std::istringstream fields(line.substr(6));
            long long kibibytes = 0;
            fields >> kibibytes;
            return kibibytes;
        }
    }
    return 0;
}

void MeasuredProcess::stop()
{
    // The check matters: kill with -1 would signal every process this user may signal.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    wait();
}

void MeasuredProcess::wait()
{
    if (m_pid <= 0)
        return;
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Once reaped, the id may go to another process. Clearing it lets the destructor call stop()
    // again without effect.
    m_pid = -1;
}
