#ifndef MONITORLIBRARY_H
#define MONITORLIBRARY_H

#include "monitorbackend.h"

#include <memory>

// Puts backend behind the library's functions at once, ahead of any choice from
// POWERHOLD_MONITOR: tkcmdsetDDI_init keeps it and only asks it for its result. A null backend
// ends that: the library is uninitialised again and the next tkcmdsetDDI_init reads the
// environment.
void installMonitorBackend(std::shared_ptr<MonitorBackend> backend);

#endif // MONITORLIBRARY_H
