// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitorplugins.h"

#include "monitorerrors.h"
#include "monitorplugin.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QThread>

#include <filesystem>
#include <mutex>

namespace {

// One load at a time: the first moves the plugin's object to the main thread.
std::mutex loadMutex;

// The program's own folder, as Qt knows it; empty before the application object exists.
std::filesystem::path programFolder()
{
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::applicationDirPath().toStdString();
}

MonitorPlugin *loadFile(const std::string &file, std::string &error)
{
    const auto refuse = [&](const QString &reason) -> MonitorPlugin * {
        error = "the plugin " + file + " cannot be loaded: " + reason.toStdString();
        return nullptr;
    };
    QPluginLoader loader(QString::fromStdString(file));
    // Every symbol bound at once: one that the program does not give fails the load here, not
    // the call that needs it later.
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    QObject *instance = loader.instance();
    if (!instance)
        return refuse(loader.errorString());
    auto *plugin = qobject_cast<MonitorPlugin *>(instance);
    if (!plugin)
        return refuse(QStringLiteral("it is not a monitor plugin of Powerhold %1")
                          .arg(QStringLiteral(POWERHOLD_PLUGIN_VERSION)));
    // Loaded on the monitor search's thread under "auto": the plugin's object outlives that
    // thread, and goes with the program's exit on the main thread.
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && instance->thread() != application->thread())
        instance->moveToThread(application->thread());
    return plugin;
}

} // namespace

std::string monitorPluginFolder()
{
    const std::filesystem::path program = programFolder();
    if (program.empty())
        return {};
    return (program / POWERHOLD_PLUGINS_FROM_PROGRAM).lexically_normal().string();
}

std::string monitorPluginFile(const std::string &name)
{
    return monitorPluginFolder() + "/" + name + ".so";
}

MonitorPlugin *loadMonitorPlugin(const std::string &name, std::string &error)
{
    if (monitorPluginFolder().empty()) {
        error = "the " + name + " plugin cannot be loaded: the program cannot find its own file";
        return nullptr;
    }
    // Qt keeps a loaded plugin and its one object: a later load of the same file returns them.
    const std::lock_guard lock(loadMutex);
    return loadFile(monitorPluginFile(name), error);
}

BackendChoice makeBackendWithPlugin(
    const std::string &name, const std::optional<std::string> &argument, const std::string &setting)
{
    std::string error;
    const MonitorPlugin *plugin = loadMonitorPlugin(name, error);
    if (!plugin)
        return refusedBackend(kMonitorPluginMissing, setting + ": " + error);
    return plugin->makeBackend(argument, setting);
}
