// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NOMONITOR_H
#define NOMONITOR_H

#include "monitorlib/monitorbackend.h"

// No monitor attached: discovery finds nothing and nothing answers.
class NoMonitor : public MonitorBackend
{
public:
    uint16_t discover(MonitorModel model, uint16_t startAddress, uint16_t &count) override;
    uint16_t identity(
        IdentityField field, uint16_t unitAddress, std::optional<std::string> &text) override;
    uint16_t command(uint16_t unitAddress, const std::vector<uint32_t> &elements,
        std::vector<uint32_t> &reply) override;
    uint8_t status() override { return 0; }
};

#endif // NOMONITOR_H
