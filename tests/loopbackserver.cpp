// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopbackserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Sets up a listening socket on a loopback port that the kernel picks, since the address asks for
// port 0, and reads that port back for clients. The destructor closes the fillers and the
// listener.
LoopbackServer::LoopbackServer(bool accepting)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length);
    ::listen(m_socket, accepting ? 16 : 0);
    ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    for (int i = 0; !accepting && i < 3; ++i) {
        // Non-blocking, because a connect that finds the backlog full would otherwise hang the
        // constructor.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), length);
        m_fillers.push_back(filler);
    }
}

LoopbackServer::~LoopbackServer()
{
    for (const int filler : m_fillers)
        ::close(filler);
    ::close(m_socket);
}
