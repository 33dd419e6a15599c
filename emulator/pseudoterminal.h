// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

#include "emulatortransport.h"

// A pseudo-terminal whose far end, address(), a program opens as if it were a serial port.
// The terminal is raw (no echo, no line editing) and stays usable while programs open and close
// the far end, because this side keeps it open too.
class PseudoTerminal : public EmulatorTransport
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() override;
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool open(std::string &error) override;
    // The far end's device path.
    std::string address() const override { return m_path; }

    bool read(int timeoutMs, std::vector<uint8_t> &bytes, std::string &error) override;
    bool write(const std::vector<uint8_t> &bytes, std::string &error) override;

private:
    int m_master = -1;
    int m_farEnd = -1;
    std::string m_path;
};

#endif // PSEUDOTERMINAL_H
