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

// The file of the plugin called name ("ble"): fixed relative to the program's own folder as Qt
// knows it, as the package installs the plugins and as the build folder holds them. Empty before
// the application object exists.
std::string pluginFile(const std::string &name)
{
    if (!QCoreApplication::instance())
        return {};
    const std::filesystem::path program = QCoreApplication::applicationDirPath().toStdString();
    return (program / POWERHOLD_PLUGINS_FROM_PROGRAM / (name + ".so")).lexically_normal().string();
}

// The plugin called name, or null with why in error. Qt keeps a loaded plugin and its one
// object, so a later load of the same file returns them; one that failed is tried again.
MonitorPlugin *loadPlugin(const std::string &name, std::string &error)
{
    const std::string file = pluginFile(name);
    if (file.empty()) {
        error = "the " + name + " plugin cannot be loaded: the program cannot find its own file";
        return nullptr;
    }
    const auto refuse = [&](const QString &reason) -> MonitorPlugin * {
        error = "the plugin " + file + " cannot be loaded: " + reason.toStdString();
        return nullptr;
    };
    const std::lock_guard lock(loadMutex);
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
    if (instance->thread() != application->thread())
        instance->moveToThread(application->thread());
    return plugin;
}

} // namespace

BackendChoice makeBackendWithPlugin(
    const std::string &name, const std::optional<std::string> &argument, const std::string &setting)
{
    std::string error;
    const MonitorPlugin *plugin = loadPlugin(name, error);
    if (!plugin)
        return refusedBackend(kMonitorPluginMissing, setting + ": " + error);
    return plugin->makeBackend(argument, setting);
}
