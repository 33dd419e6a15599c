// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitormodules.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

constexpr const char *kBuildFolder = "powerhold-modules";

std::filesystem::path programFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

// dlerror()'s text, without the file's path in front where it gives one: the message names it.
std::string loaderError(const std::string &path)
{
    const char *text = ::dlerror();
    std::string reason = text ? text : "unknown error";
    if (reason.rfind(path + ": ", 0) == 0)
        reason.erase(0, path.size() + 2);
    return reason;
}

// The module's table, or null with the reason in error. A file that is not a module of this
// program is closed again, so that a good one put in its place later is opened afresh: the
// loader would hand back the open handle of a path it already holds.
const MonitorModuleTable *openFile(const std::string &path, std::string &error)
{
    const auto refuse = [&](const std::string &reason) {
        error = "the module " + path + " cannot be loaded: " + reason;
        return nullptr;
    };
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return refuse(loaderError(path));
    const auto entry = reinterpret_cast<MonitorModuleEntry>(::dlsym(handle, kMonitorModuleEntry));
    if (!entry) {
        const std::string reason = loaderError(path);
        ::dlclose(handle);
        return refuse(reason);
    }
    const MonitorModuleTable *table = entry();
    if (!table || !table->version || std::strcmp(table->version, POWERHOLD_MODULE_VERSION) != 0) {
        const std::string built = table && table->version ? table->version : "of another version";
        ::dlclose(handle);
        return refuse("it was built for Powerhold " + built + ", not " + POWERHOLD_MODULE_VERSION);
    }
    // The handle stays open: the module's code is in use until the program exits.
    return table;
}

} // namespace

std::string monitorModuleFolder()
{
    const std::filesystem::path program = programFolder();
    if (program.empty())
        return {};
    std::error_code error;
    const std::filesystem::path beside = program / kBuildFolder;
    if (std::filesystem::is_directory(beside, error))
        return beside.string();
    return (program / POWERHOLD_MODULE_INSTALL_FOLDER).lexically_normal().string();
}

std::string monitorModulePath(const std::string &folder, const std::string &name)
{
    return folder + "/" + name + ".so";
}

const MonitorModuleTable *openMonitorModule(
    const std::string &folder, const std::string &name, std::string &error)
{
    if (folder.empty()) {
        error = "the " + name + " module cannot be loaded: the program cannot find its own file";
        return nullptr;
    }
    const std::string path = monitorModulePath(folder, name);
    static std::mutex mutex;
    static std::map<std::string, const MonitorModuleTable *> opened;
    const std::lock_guard lock(mutex);
    if (const auto found = opened.find(path); found != opened.end())
        return found->second;
    const MonitorModuleTable *table = openFile(path, error);
    // Only a module that opened is kept: one that failed may be put in place while the program
    // runs.
    if (table)
        opened.emplace(path, table);
    return table;
}
