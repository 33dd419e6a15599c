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
    std::string notice {}; // one line for the user about a setting taken with a reservation
};

// Chooses the backend that the value of POWERHOLD_MONITOR asks for (null or empty: the
// simulated rower with its built-in session). Each form is a prefix with an optional ":ARGUMENT".
BackendChoice chooseMonitorBackend(const char *setting);

#endif // BACKENDFACTORY_H
