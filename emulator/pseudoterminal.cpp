// SPDX-License-Identifier: GPL-3.0-or-later
#include "pseudoterminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Gives the emulator a serial line without hardware. open() creates a pseudo-terminal, makes it
// raw and keeps the far end's path for address(); read() and write() then work on the master side,
// so open() has to succeed first. If open() fails halfway, the descriptors it already has stay in
// the members until the destructor closes them.
constexpr std::size_t kChunk = 256;
constexpr std::size_t kPathSize = 128;

// Reads errno, so call it before another system call can overwrite it.
std::string systemError(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    if (m_farEnd >= 0)
        ::close(m_farEnd);
    if (m_master >= 0)
        ::close(m_master);
}

bool PseudoTerminal::open(std::string &error)
{
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the emulator.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        error = systemError("posix_openpt");
        return false;
    }
    char path[kPathSize] = {};
    // The far end can't be opened until it has been granted and unlocked, so these calls come
    // before the open below.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
        || ::ptsname_r(m_master, path, sizeof path) != 0) {
        error = systemError("cannot set up the pseudo-terminal");
        return false;
    }
    m_path = path;
    // Held open so that the terminal survives the program on the far end closing it.
    m_farEnd = ::open(path, O_RDWR | O_NOCTTY);
    if (m_farEnd < 0) {
        error = systemError(path);
        return false;
    }
    termios settings {};
    if (::tcgetattr(m_farEnd, &settings) != 0) {
        error = systemError("tcgetattr");
        return false;
    }
    // Raw, as a serial line: an echo would send every reply back to this side.
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    if (::tcsetattr(m_farEnd, TCSANOW, &settings) != 0) {
        error = systemError("tcsetattr");
        return false;
    }
    return true;
}

bool PseudoTerminal::read(int timeoutMs, std::vector<uint8_t> &bytes, std::string &error)
{
    pollfd wanted { m_master, POLLIN, 0 };
    const int ready = ::poll(&wanted, 1, timeoutMs);
    if (ready < 0) {
        // A signal is not an error. Returning with no bytes lets the caller's loop look at its
        // stop flag.
        if (errno == EINTR)
            return true;
        error = systemError("poll");
        return false;
    }
    if (ready == 0)
        return true;
    uint8_t chunk[kChunk];
    // Takes at most 256 bytes; what is left makes the next poll return at once.
    const ssize_t got = ::read(m_master, chunk, sizeof chunk);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN)
            return true;
        error = systemError("read");
        return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
    return true;
}

bool PseudoTerminal::write(const std::vector<uint8_t> &bytes, std::string &error)
{
    std::size_t done = 0;
    // One write may take only part of the bytes, so the loop goes on from where it stopped; a
    // signal in between just repeats the call.
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            error = systemError("write");
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}
