// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TCPLINE_H
#define TCPLINE_H

#include "csafeline.h"
#include "tcpconnect.h"

#include <memory>
#include <optional>

class QTcpSocket;

// Where a serial server listens: a host name or address, and a port.
struct TcpAddress
{
    std::string host; // an IPv6 address without its brackets
    uint16_t port = 0;
};

// Reads HOST:PORT, or [IPV6]:PORT. On a mistake, returns nothing and says why in error.
std::optional<TcpAddress> parseTcpAddress(const std::string &text, std::string &error);

// A CSAFE line carried over a TCP connection to a serial server (a serial-to-network bridge),
// which passes the bytes on to the monitor's serial line and back unchanged. Opening it looks up
// a host name aside and connects without Qt, so that the window's thread never waits on the
// system's resolver and every thread gives up at once when the program ends; resolve is the
// lookup (a test's seam).
class TcpLine : public CsafeLine
{
public:
    explicit TcpLine(const TcpAddress &address, HostResolver resolve = resolveWithSystem);
    ~TcpLine() override;

    uint16_t open(std::string &detail) override;
    bool isOpen() const override;

private:
    QIODevice &stream() override;
    void discardStaleBytes() override;
    bool waitTimedOut() const override;

    const TcpAddress m_address;
    const HostResolver m_resolve;
    std::unique_ptr<QTcpSocket> m_socket;
};

// How a line to address names it in messages: HOST:PORT, with an IPv6 address in brackets.
std::string tcpAddressText(const TcpAddress &address);

#endif // TCPLINE_H
