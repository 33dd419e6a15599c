// SPDX-License-Identifier: GPL-3.0-or-later
#include "debugswitch.h"

#include <cctype>

// Carries the latest option letter from word to word, so a plain word is judged by the option
// before it; a lone "-" resets the letter to 0.
bool debugSwitch(const QStringList &arguments)
{
    bool on = false;
    int optionLetter = 0;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray argument = arguments.at(i).toLocal8Bit();
        if (argument.startsWith('-')) {
            // std::tolower is undefined for negative values other than EOF, which a non-ASCII byte
            // could give as a plain char.
            const auto second = static_cast<unsigned char>(argument.size() > 1 ? argument.at(1) : 0);
            optionLetter = std::tolower(second);
        }
        if (optionLetter == 'd')
            on = true;
    }
    return on;
}
