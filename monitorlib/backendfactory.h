// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BACKENDFACTORY_H
#define BACKENDFACTORY_H

#include "monitorbackend.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct BackendChoice
{
    std::unique_ptr<MonitorBackend> backend; // null when the setting was refused
    uint16_t error = 0;
    std::string message; // one line for the user when the setting was refused
    // What a form that decides for itself settled on, and why; empty for the others.
    std::string detail;
    std::string notice {}; // one line for the user about a setting taken with a reservation
};

// One form of the monitor setting: as the user writes it ("usb:NODE"), what it chooses in one
// line, and what makes its backend from the text after "PREFIX:" (nothing for the bare prefix),
// with setting naming the whole setting in messages.
struct MonitorForm
{
    const char *form;
    const char *description;
    BackendChoice (*make)(const std::optional<std::string> &argument, const std::string &setting);
};

// A choice that sets up nothing, for the reason in message.
BackendChoice refusedBackend(uint16_t error, std::string message);

// Every form the setting takes, in the order that --help lists them. The prefix of a form is
// what comes before its first ":"; a form with an argument follows its bare form where there is
// one, and both share a maker.
const std::vector<MonitorForm> &monitorForms();

// Chooses the backend that a monitor setting asks for: the first form in monitorForms() whose
// prefix is the setting's, or a refusal that lists them. name is how the messages name the
// setting ("--monitor sim:x").
BackendChoice chooseMonitorBackend(const char *setting, const std::string &name);

#endif // BACKENDFACTORY_H
