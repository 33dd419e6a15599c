// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LIBRARYINTERRUPT_H
#define LIBRARYINTERRUPT_H

// Whether the program is on its way out and has asked the monitor library to cut its waits
// short. A wait that may last (a host-name lookup, a connection being made) looks at it every
// few milliseconds and gives up, so that every thread of the library can be joined at once.
bool monitorLibraryInterrupted();
void setMonitorLibraryInterrupted(bool interrupted);

#endif // LIBRARYINTERRUPT_H
