// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORCHOICE_H
#define MONITORCHOICE_H

#include <QString>

#include <optional>

class QSettings;

// Where the monitor setting in use came from, in order of precedence.
enum class MonitorSource { CommandLine, Environment, SettingsFile, Default };

// The monitor the program uses when nothing names one.
constexpr const char *kDefaultMonitorSpec = "auto";
// The environment variable and the settings key that name a monitor.
constexpr const char *kMonitorVariable = "POWERHOLD_MONITOR";
constexpr const char *kMonitorSettingsKey = "monitor";

struct MonitorChoice
{
    QString spec;
    MonitorSource source = MonitorSource::Default;
};

// The first of the command line's --monitor, the variable and the settings file's key that
// holds a value; an empty value counts as none given. Without any, the default.
MonitorChoice resolveMonitorChoice(const std::optional<QString> &commandLine,
    const std::optional<QString> &environment, const std::optional<QString> &setting);

// The user's settings file, ~/.config/Powerhold/Powerhold.conf on Linux.
QString settingsFilePath();
// The value of the settings file's "monitor" key, if it has one.
std::optional<QString> settingsFileMonitor(const QSettings &settings);
// The variable's value, if it is set.
std::optional<QString> monitorVariable();

// Why this monitor: "from --monitor", "from POWERHOLD_MONITOR", "from the settings file FILE",
// "the default".
QString monitorReason(const MonitorChoice &choice, const QString &settingsFile);
// How a message names the setting, as the user wrote it: "--monitor sim:x",
// "POWERHOLD_MONITOR=sim:x", "monitor=sim:x in FILE" or "the default monitor sim".
QString monitorSettingName(const MonitorChoice &choice, const QString &settingsFile);

// Hands the choice to the monitor library, which sets it up at its initialisation.
void selectMonitorChoice(const MonitorChoice &choice, const QString &settingsFile);

#endif // MONITORCHOICE_H
