// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorchoice.h"

#include "monitorlib/monitorlibrary.h"

#include <QSettings>

namespace {

// Treats an unset value and an empty one alike, which also makes the dereferences in
// resolveMonitorChoice safe from a missing value.
bool given(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

} // namespace

MonitorChoice resolveMonitorChoice(const std::optional<QString> &commandLine,
    const std::optional<QString> &environment, const std::optional<QString> &setting)
{
    // With --monitor empty, the variable at "sim:x" and the key at "auto", the first test fails
    // and the result is "sim:x" from Environment.
    if (given(commandLine))
        return { *commandLine, MonitorSource::CommandLine };
    if (given(environment))
        return { *environment, MonitorSource::Environment };
    if (given(setting))
        return { *setting, MonitorSource::SettingsFile };
    return { QString::fromLatin1(kDefaultMonitorSpec), MonitorSource::Default };
}

QString settingsFilePath()
{
    // Both names are spelled out because main needs this path for the help text before it has set
    // them on the application.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Powerhold"),
        QStringLiteral("Powerhold"))
        .fileName();
}

std::optional<QString> settingsFileMonitor(const QSettings &settings)
{
    const QVariant value = settings.value(QLatin1String(kMonitorSettingsKey));
    // Invalid means that the key is absent; a key with an empty value comes back as an empty
    // string, which resolveMonitorChoice skips.
    if (!value.isValid())
        return std::nullopt;
    // The settings file reads a value with commas in it as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

std::optional<QString> monitorVariable()
{
    if (!qEnvironmentVariableIsSet(kMonitorVariable))
        return std::nullopt;
    return qEnvironmentVariable(kMonitorVariable);
}

QString monitorReason(const MonitorChoice &choice, const QString &settingsFile)
{
    switch (choice.source) {
    case MonitorSource::CommandLine:
        return QStringLiteral("from --monitor");
    case MonitorSource::Environment:
        return QStringLiteral("from %1").arg(QLatin1String(kMonitorVariable));
    case MonitorSource::SettingsFile:
        return QStringLiteral("from the settings file %1").arg(settingsFile);
    case MonitorSource::Default:
        break;
    }
    return QStringLiteral("the default");
}

QString monitorSettingName(const MonitorChoice &choice, const QString &settingsFile)
{
    switch (choice.source) {
    case MonitorSource::CommandLine:
        return QStringLiteral("--monitor %1").arg(choice.spec);
    case MonitorSource::Environment:
        return QStringLiteral("%1=%2").arg(QLatin1String(kMonitorVariable), choice.spec);
    case MonitorSource::SettingsFile:
        // One arg call fills all the places in a single pass, so a "%3" inside the spec stays as
        // written instead of taking the file name.
        return QStringLiteral("%1=%2 in %3")
            .arg(QLatin1String(kMonitorSettingsKey), choice.spec, settingsFile);
    case MonitorSource::Default:
        break;
    }
    return QStringLiteral("the default monitor %1").arg(choice.spec);
}

void selectMonitorChoice(const MonitorChoice &choice, const QString &settingsFile)
{
    // All three are plain strings, so swapping them would still compile. For --monitor sim:x they
    // are "sim:x", "--monitor sim:x" and "from --monitor".
    selectMonitor(MonitorSelection { choice.spec.toLocal8Bit().toStdString(),
        monitorSettingName(choice, settingsFile).toLocal8Bit().toStdString(),
        monitorReason(choice, settingsFile).toLocal8Bit().toStdString() });
}
