// SPDX-License-Identifier: GPL-3.0-or-later
#include "tcpline.h"

#include "monitorlib/monitorerrors.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

#include <charconv>

namespace {

// How long to wait for the server to take the connection. Refusals come at once; this bounds a
// host that does not answer at all.
constexpr std::chrono::milliseconds kConnectTimeout { 1500 };
// The most the socket holds for the program at a time; a peer that sends more waits in the
// system's buffers, which are bounded too.
constexpr qint64 kReadBufferBytes = 16 * 1024;
// The most that is thrown away before an exchange: a flood is not read to its end here, and
// the exchange's own wait ends on it.
constexpr qint64 kMostStaleBytes = 64 * 1024;

} // namespace

std::optional<TcpAddress> parseTcpAddress(const std::string &text, std::string &error)
{
    TcpAddress address;
    std::size_t colon = 0;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "an IPv6 address goes in brackets before the port, as [::1]:PORT";
            return std::nullopt;
        }
        address.host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos) {
            error = "no port after the host, as HOST:PORT";
            return std::nullopt;
        }
        address.host = text.substr(0, colon);
        if (address.host.find(':') != std::string::npos) {
            error = "an IPv6 address goes in brackets before the port, as [::1]:PORT";
            return std::nullopt;
        }
    }
    if (address.host.empty()) {
        error = "no host before the port, as HOST:PORT";
        return std::nullopt;
    }
    const std::string port = text.substr(colon + 1);
    unsigned value = 0;
    const char *end = port.data() + port.size();
    const auto [stop, status] = std::from_chars(port.data(), end, value);
    if (port.empty() || status != std::errc() || stop != end || value < 1 || value > 65535) {
        error = "the port \"" + port + "\" is not a number from 1 to 65535";
        return std::nullopt;
    }
    address.port = static_cast<uint16_t>(value);
    return address;
}

std::string tcpAddressText(const TcpAddress &address)
{
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

TcpLine::TcpLine(const TcpAddress &address, HostResolver resolve)
    : CsafeLine(tcpAddressText(address))
    , m_address(address)
    , m_resolve(std::move(resolve))
    , m_socket(std::make_unique<QTcpSocket>())
{
    m_socket->setReadBufferSize(kReadBufferBytes);
}

TcpLine::~TcpLine() = default;

uint16_t TcpLine::open(std::string &detail)
{
    // QTcpSocket would look a host name up in this thread, and its wait for the connection
    // cannot be cut short: it only takes over the socket once it is connected.
    // The window's thread takes a host name's addresses only once a lookup has found them.
    QCoreApplication *const application = QCoreApplication::instance();
    const bool windowThread = application && QThread::currentThread() == application->thread();
    std::string why;
    const int socket = connectToServer(
        m_address.host, m_address.port, m_resolve, !windowThread, kConnectTimeout, why);
    if (socket >= 0 && m_socket->setSocketDescriptor(socket)) {
        // Each request is one small frame that should leave at once.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return kMonitorOk;
    }
    if (socket >= 0) {
        why = m_socket->errorString().toStdString();
        ::close(socket);
    }
    detail = "cannot connect to " + name() + ": " + why;
    return kMonitorLinkFailed;
}

bool TcpLine::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

QIODevice &TcpLine::stream()
{
    return *m_socket;
}

void TcpLine::discardStaleBytes()
{
    // Without an event loop, bytes that came in since the last exchange still wait in the
    // system's buffer; a wait of no time brings them in, and notices a connection that closed.
    qint64 dropped = 0;
    do
        dropped += m_socket->readAll().size();
    while (dropped < kMostStaleBytes && m_socket->waitForReadyRead(0));
}

bool TcpLine::waitTimedOut() const
{
    return isOpen();
}
