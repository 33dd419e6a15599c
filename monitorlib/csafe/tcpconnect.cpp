// SPDX-License-Identifier: GPL-3.0-or-later
#include "tcpconnect.h"

#include "monitorlib/libraryinterrupt.h"

#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// How often a wait looks whether the library has been interrupted.
constexpr std::chrono::milliseconds kInterruptCheck { 20 };
constexpr const char *kInterrupted = "given up, the program is ending";
// How long the addresses a lookup found serve later connections to the same host and port.
constexpr std::chrono::seconds kAnswerKept { 30 };

std::vector<SocketAddress> addressesOf(const addrinfo *list)
{
    std::vector<SocketAddress> addresses;
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        SocketAddress address;
        if (entry->ai_addrlen > sizeof address.address)
            continue;
        std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    return addresses;
}

std::vector<SocketAddress> lookUp(
    const std::string &host, uint16_t port, int flags, int &status, std::string &error)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (status != 0) {
        error = status == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(status);
        return {};
    }
    std::vector<SocketAddress> addresses = addressesOf(list);
    ::freeaddrinfo(list);
    return addresses;
}

// A lookup on a thread of its own. The thread holds its own share, so that a caller who gives
// up may go at once and leave it to finish.
struct PendingLookup
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<SocketAddress> addresses;
    std::string error;
    std::chrono::steady_clock::time_point finishedAt;
};

// The latest lookup of each host and port: a caller joins one still under way instead of
// starting another beside it, and takes a recent answer instead of asking again. Only callers
// use it, never the lookups' own threads, which may outlive the statics.
struct LookupRegistry
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<PendingLookup>> latest;
};

LookupRegistry &lookups()
{
    static LookupRegistry registry;
    return registry;
}

// The one thread of the program that is not joined before it exits: getaddrinfo cannot be
// cut short once it runs (getaddrinfo_a's cancel neither), a name server that never answers
// holds it for as long as the resolver's timeouts and attempts add up to, and "Close" or a
// signal must end the program at once. So it is detached, and it touches no Qt and no statics,
// only its own copies and its share of the lookup, which stay valid until the process is gone.
std::shared_ptr<PendingLookup> startLookup(
    const std::string &host, uint16_t port, const HostResolver &resolve)
{
    const auto pending = std::make_shared<PendingLookup>();
    std::thread([pending, resolve, host, port] {
        std::string why;
        std::vector<SocketAddress> addresses = resolve(host, port, why);
        const std::lock_guard lock(pending->mutex);
        pending->addresses = std::move(addresses);
        pending->error = std::move(why);
        pending->finishedAt = std::chrono::steady_clock::now();
        pending->done = true;
        pending->finished.notify_all();
    }).detach();
    return pending;
}

// The lookup under way for host and port, a recent one that found addresses, or a new one.
std::shared_ptr<PendingLookup> latestLookup(
    const std::string &host, uint16_t port, const HostResolver &resolve)
{
    LookupRegistry &registry = lookups();
    const std::lock_guard lock(registry.mutex);
    std::shared_ptr<PendingLookup> &latest = registry.latest[host + " " + std::to_string(port)];
    if (latest) {
        const std::lock_guard pendingLock(latest->mutex);
        if (!latest->done
            || (!latest->addresses.empty()
                && std::chrono::steady_clock::now() - latest->finishedAt < kAnswerKept))
            return latest;
    }
    latest = startLookup(host, port, resolve);
    return latest;
}

std::optional<std::vector<SocketAddress>> lookUpAside(const std::string &host, uint16_t port,
    const HostResolver &resolve, bool mayWait, std::string &error)
{
    const std::shared_ptr<PendingLookup> pending = latestLookup(host, port, resolve);
    std::unique_lock lock(pending->mutex);
    while (!pending->done) {
        if (!mayWait) {
            error = "looking up " + host + ": still under way";
            return std::nullopt;
        }
        if (monitorLibraryInterrupted()) {
            error = "looking up " + host + ": " + kInterrupted;
            return std::nullopt;
        }
        pending->finished.wait_for(lock, kInterruptCheck);
    }
    error = pending->error;
    return pending->addresses;
}

// Waits for a connection under way on socket; 0 when it is made, else the reason's errno
// (ETIMEDOUT when time ran out, EINTR when the library was interrupted).
int awaitConnection(int socket, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (monitorLibraryInterrupted())
            return EINTR;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd entry { socket, POLLOUT, 0 };
        const int ready = ::poll(&entry, 1, int(std::min(left, kInterruptCheck).count()));
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready > 0) {
            int failure = 0;
            socklen_t size = sizeof failure;
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &failure, &size) != 0)
                return errno;
            return failure;
        }
    }
}

int connectTo(const SocketAddress &address, std::chrono::milliseconds timeout, std::string &error)
{
    const int socket
        = ::socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        error = std::strerror(errno);
        return -1;
    }
    int failure = 0;
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address.address), address.length)
        != 0)
        failure = errno == EINPROGRESS ? awaitConnection(socket, timeout) : errno;
    if (failure == 0)
        return socket;
    if (failure == EINTR && monitorLibraryInterrupted())
        error = kInterrupted;
    else if (failure == ETIMEDOUT)
        error = "no answer within " + std::to_string(timeout.count()) + " ms";
    else
        error = std::strerror(failure);
    ::close(socket);
    return -1;
}

} // namespace

std::vector<SocketAddress> resolveWithSystem(
    const std::string &host, uint16_t port, std::string &error)
{
    int status = 0;
    return lookUp(host, port, 0, status, error);
}

int connectToServer(const std::string &host, uint16_t port, const HostResolver &resolve,
    bool mayWaitForLookup, std::chrono::milliseconds timeout, std::string &error)
{
    // An address needs no name server: only a name is looked up aside.
    int status = 0;
    std::vector<SocketAddress> addresses = lookUp(host, port, AI_NUMERICHOST, status, error);
    if (status == EAI_NONAME) {
        std::optional<std::vector<SocketAddress>> found
            = lookUpAside(host, port, resolve, mayWaitForLookup, error);
        if (!found)
            return -1;
        addresses = std::move(*found);
    }
    if (addresses.empty() && error.empty())
        error = "no address found for " + host;
    for (const SocketAddress &address : addresses) {
        const int socket = connectTo(address, timeout, error);
        if (socket >= 0 || monitorLibraryInterrupted())
            return socket;
    }
    return -1;
}
