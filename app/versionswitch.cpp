// SPDX-License-Identifier: GPL-3.0-or-later
#include "versionswitch.h"

#include "app/version.h"

#include <cstring>

// Detects a version request and supplies its reply using only plain C strings.
bool versionSwitch(int argc, const char *const argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

const char *versionLine()
{
    // Joined at compile time, so the macro must expand to a string literal.
    return "Powerhold " POWERHOLD_VERSION;
}
