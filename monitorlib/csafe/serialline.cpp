// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialline.h"

#include "monitorlib/monitorerrors.h"

#include <QSerialPort>

namespace {

constexpr qint32 kBaudRate = 9600;

} // namespace

SerialLine::SerialLine(std::string device)
    : CsafeLine(std::move(device))
    , m_port(std::make_unique<QSerialPort>())
{
    // Qt keeps these settings while the port is closed and applies them when it opens, so nothing
    // here touches the device yet.
    m_port->setPortName(QString::fromStdString(name()));
    m_port->setBaudRate(kBaudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
}

// Defined here because destroying m_port needs the complete QSerialPort, which the header only
// declares.
SerialLine::~SerialLine() = default;

uint16_t SerialLine::open(std::string &detail)
{
    if (m_port->open(QIODevice::ReadWrite))
        return kMonitorOk;
    detail = "cannot open " + name() + ": " + m_port->errorString().toStdString();
    switch (m_port->error()) {
    case QSerialPort::DeviceNotFoundError:
        return kMonitorPortMissing;
    case QSerialPort::PermissionError:
        return kMonitorPortDenied;
    default:
        return kMonitorLinkFailed;
    }
}

bool SerialLine::isOpen() const
{
    return m_port->isOpen();
}

QIODevice &SerialLine::stream()
{
    return *m_port;
}

void SerialLine::discardStaleBytes()
{
    m_port->clear(QSerialPort::AllDirections);
    m_port->readAll();
    // Qt keeps the last error until it is cleared; left standing, it would make waitTimedOut()
    // judge a later wait by an earlier failure.
    m_port->clearError();
}

bool SerialLine::waitTimedOut() const
{
    // NoError counts as a timeout too; any other error, such as ResourceError from an unplugged
    // device, yields false.
    return m_port->error() == QSerialPort::TimeoutError || m_port->error() == QSerialPort::NoError;
}
