// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TCPLISTENER_H
#define TCPLISTENER_H

#include "emulatortransport.h"

// A TCP port on the loopback address that a program connects to as it would to a serial server.
// One program at a time: a new connection replaces the one before, and bytes to send while no
// program is connected are dropped, as a serial line would drop them.
class TcpListener : public EmulatorTransport
{
public:
    // port 0: one the system picks.
    explicit TcpListener(int port);
    ~TcpListener() override;
    TcpListener(const TcpListener &) = delete;
    TcpListener &operator=(const TcpListener &) = delete;

    bool open(std::string &error) override;
    // 127.0.0.1:PORT, with the port the system picked for port 0.
    std::string address() const override;

    bool read(int timeoutMs, std::vector<uint8_t> &bytes, std::string &error) override;
    bool write(const std::vector<uint8_t> &bytes, std::string &error) override;

private:
    bool accept(std::string &error);
    void dropClient();

    int m_port = 0;
    int m_listener = -1;
    int m_client = -1;
};

#endif // TCPLISTENER_H
