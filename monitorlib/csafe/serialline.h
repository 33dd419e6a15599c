// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SERIALLINE_H
#define SERIALLINE_H

#include "csafeline.h"

#include <memory>

class QSerialPort;

// A CSAFE line on a serial port at 9600 baud, 8 data bits, no parity and one stop bit.
class SerialLine : public CsafeLine
{
public:
    explicit SerialLine(std::string device);
    ~SerialLine() override;

    uint16_t open(std::string &detail) override;
    bool isOpen() const override;

private:
    QIODevice &stream() override;
    void discardStaleBytes() override;
    bool waitTimedOut() const override;

    std::unique_ptr<QSerialPort> m_port;
};

#endif // SERIALLINE_H
