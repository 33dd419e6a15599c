// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TCPCONNECT_H
#define TCPCONNECT_H

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One address of a server, ready for connect().
struct SocketAddress
{
    sockaddr_storage address {};
    socklen_t length = 0;
};

// Looks up the addresses of host for port, or none and why in error. It may take as long as
// the system's resolver does, behind a name server that never answers for many seconds. It runs
// on a thread that nobody joins and that may outlive the program's statics and Qt's: it must use
// only what it is given and what it captured by value.
using HostResolver = std::function<std::vector<SocketAddress>(
    const std::string &host, uint16_t port, std::string &error)>;

// The system's resolver (getaddrinfo).
std::vector<SocketAddress> resolveWithSystem(
    const std::string &host, uint16_t port, std::string &error);

// Connects to host at port: an address is taken as it is, a host name is looked up with
// resolve on a thread of its own. A caller joins a lookup of the same host and port that is
// still under way, and addresses found within the last 30 s serve again. Unless
// mayWaitForLookup, a caller whose lookup has not finished fails at once (the window's thread
// never waits for a name server); otherwise it waits until the lookup ends or the library is
// interrupted, when the lookup is left to finish alone, outside Qt and the library. Each address
// found is tried in turn, each for up to timeout. Every wait gives up within a few milliseconds
// of an interruption. Returns the connected socket, or -1 and why in error.
int connectToServer(const std::string &host, uint16_t port, const HostResolver &resolve,
    bool mayWaitForLookup, std::chrono::milliseconds timeout, std::string &error);

#endif // TCPCONNECT_H
