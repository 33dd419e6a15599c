#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

#include <cstdint>
#include <string>
#include <vector>

// A pseudo-terminal whose far end, devicePath(), a program opens as if it were a serial port.
// The terminal is raw (no echo, no line editing) and stays usable while programs open and close
// the far end, because this side keeps it open too.
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool open(std::string &error);
    const std::string &devicePath() const { return m_path; }

    // Waits up to timeoutMs for bytes from the far end and appends them to bytes. False on
    // an error other than an interrupted wait.
    bool read(int timeoutMs, std::vector<uint8_t> &bytes, std::string &error);
    bool write(const std::vector<uint8_t> &bytes, std::string &error);

private:
    int m_master = -1;
    int m_farEnd = -1;
    std::string m_path;
};

#endif // PSEUDOTERMINAL_H
