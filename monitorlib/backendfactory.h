// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BACKENDFACTORY_H
#define BACKENDFACTORY_H

#include "monitorbackend.h"

#include <memory>
#include <string>

struct BackendChoice
{
    std::unique_ptr<MonitorBackend> backend; // null when the setting was refused
    uint16_t error = 0;
    std::string message; // one line for the user when the setting was refused
    // What a form that decides for itself settled on, and why; empty for the others.
    std::string detail;
    std::string notice {}; // one line for the user about a setting taken with a reservation
};

// Chooses the backend that a monitor setting asks for. Each form is a prefix with an optional
// ":ARGUMENT". name is how the messages name the setting ("--monitor sim:x").
// usb, serial, tcp and ble (and auto's look on USB) are made by their module, opened the first
// time they are chosen (monitormodules.h); a module that cannot be opened refuses its setting.
BackendChoice chooseMonitorBackend(const char *setting, const std::string &name);

#endif // BACKENDFACTORY_H
