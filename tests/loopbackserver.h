// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LOOPBACKSERVER_H
#define LOOPBACKSERVER_H

#include <cstdint>
#include <vector>

// A loopback server that never accepts, with a backlog of one that its own clients fill: the
// kernel then drops every further SYN, so a connection to it stays under way, as one to a host
// whose packets are dropped does. accepting: a server that takes connections (the kernel does,
// into its backlog).
class LoopbackServer
{
public:
    explicit LoopbackServer(bool accepting);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    uint16_t port() const { return m_port; }

private:
    int m_socket = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

#endif // LOOPBACKSERVER_H
