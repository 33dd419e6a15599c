#ifndef SERIALLINE_H
#define SERIALLINE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSerialPort;

// One CSAFE conversation on a serial port at 9600 baud, 8 data bits, no parity and one stop bit:
// the host sends a frame, the equipment answers with one. The port belongs to the thread that
// creates the line, which alone may use and destroy it; every call blocks, so that thread needs
// no event loop. Failures come back as monitor library codes with a one-line detail that names
// the device.
class SerialLine
{
public:
    explicit SerialLine(std::string device);
    ~SerialLine();

    uint16_t open(std::string &detail);
    // False once the port failed beyond a single exchange (the device went away, say).
    bool isOpen() const;

    // Sends request in a standard frame and reads the reply frame's contents (status byte
    // first). Bytes left from before are thrown away first. The reply may take timeout plus
    // the time the line needs to carry the request and the longest reply. A status-only frame
    // answers a request only when statusOnlyAnswers is set; otherwise it is one the equipment
    // sent unasked, and is skipped.
    uint16_t exchange(const std::vector<uint8_t> &request, bool statusOnlyAnswers,
        std::chrono::milliseconds timeout, std::vector<uint8_t> &reply, std::string &detail);

private:
    uint16_t linkFailure(const std::string &doing, std::string &detail);

    std::string m_device;
    std::unique_ptr<QSerialPort> m_port;
};

// How long the line takes to carry this many bytes: ten bits each at 9600 baud.
std::chrono::milliseconds serialTransferTime(std::size_t bytes);

#endif // SERIALLINE_H
