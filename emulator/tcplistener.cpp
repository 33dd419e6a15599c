// SPDX-License-Identifier: GPL-3.0-or-later
#include "tcplistener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries the emulator's bytes over a loopback TCP port, for one client at a time. open() binds
// and listens; from then on read() waits for new connections as well as for bytes, and accept()
// puts a newcomer in the place of the client before it. m_client is -1 while nobody is connected.
// Losing a client is no error: the emulator goes on and the next one can connect.
constexpr std::size_t kChunk = 256;

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

TcpListener::TcpListener(int port)
    : m_port(port)
{
}

TcpListener::~TcpListener()
{
    dropClient();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool TcpListener::open(std::string &error)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        error = systemError("socket");
        return false;
    }
    // So that an emulator started again at once gets the same port back.
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Bound to the loopback address, so only programs on the same machine can connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        error = systemError("cannot listen on 127.0.0.1:" + std::to_string(m_port));
        return false;
    }
    if (::listen(m_listener, 1) != 0) {
        error = systemError("listen");
        return false;
    }
    // For port 0 the system picks a free port at bind. Asking for the bound address gives the real
    // number, which address() then prints.
    socklen_t size = sizeof address;
    if (::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        error = systemError("getsockname");
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

std::string TcpListener::address() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

// Can be called with no client. Setting -1 keeps a closed descriptor, whose number the system may
// give out again, from being used or closed twice.
void TcpListener::dropClient()
{
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
}

bool TcpListener::accept(std::string &error)
{
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        // A signal, or a client that gave up before it was accepted, leaves the current client in
        // place and the listener usable.
        if (errno == EINTR || errno == ECONNABORTED)
            return true;
        error = systemError("accept");
        return false;
    }
    // The old client is closed only now that the new one is there, so a failed accept doesn't cost
    // the connection.
    dropClient();
    m_client = client;
    // Each reply is a small frame that should leave at once.
    const int on = 1;
    ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

// Returns true with nothing added on a timeout, on a signal, when a client leaves and when one
// connects; false only if poll or accept fails.
bool TcpListener::read(int timeoutMs, std::vector<uint8_t> &bytes, std::string &error)
{
    pollfd wanted[2] = { { m_listener, POLLIN, 0 }, { m_client, POLLIN, 0 } };
    // Without a client only the listener is watched; the second entry then has no valid
    // descriptor.
    const int ready = ::poll(wanted, m_client >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR)
            return true;
        error = systemError("poll");
        return false;
    }
    // A hang-up or error counts too, so that recv can report it and the client is dropped; left
    // alone, it would end every later poll at once. The client comes before the listener, so its
    // last bytes are read before a newcomer replaces it.
    if (m_client >= 0 && (wanted[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        uint8_t chunk[kChunk];
        const ssize_t got = ::recv(m_client, chunk, sizeof chunk, 0);
        if (got > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            dropClient(); // the program went away; the next one connects anew
    }
    if ((wanted[0].revents & POLLIN) != 0)
        return accept(error);
    return true;
}

// Reports success even when the bytes go nowhere: with no client they are discarded, and if the
// client is lost midway so is the rest. A newcomer doesn't get the tail of a frame meant for
// another.
bool TcpListener::write(const std::vector<uint8_t> &bytes, std::string & /*error*/)
{
    std::size_t done = 0;
    while (m_client >= 0 && done < bytes.size()) {
        // No SIGPIPE for a program that has gone: the emulator waits for the next one.
        const ssize_t sent
            = ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // After a signal the same bytes are tried again. Any other error drops the client, which
        // also ends the loop, as m_client is then -1.
        if (sent < 0) {
            if (errno != EINTR)
                dropClient();
        } else {
            done += static_cast<std::size_t>(sent);
        }
    }
    return true;
}
