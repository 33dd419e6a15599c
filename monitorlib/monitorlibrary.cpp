// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor library's entry points: they check their arguments, keep every write within the
// caller's buffers and hand the work to the backend chosen at initialisation.
#include "monitorlibrary.h"

#include "automonitorswitch.h"
#include "backendfactory.h"
#include "erg/monitorapi.h"
#include "libraryinterrupt.h"
#include "monitorerrors.h"
#include "monitorlib/sim/virtualmonitor.h"
#include "monitorplugins.h"
#include "rowernotices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr std::size_t kTextBufferSize = 256;
constexpr std::size_t kReplyCapacity = 64;
constexpr const char *kKV20Product = "Tarvelo Kinoview 20 (KV20)";
constexpr const char *kKV30Product = "Tarvelo Kinoview 30 (KV30)";

std::mutex libraryMutex;
std::shared_ptr<MonitorBackend> activeBackend;
bool backendInstalled = false;
std::optional<MonitorSelection> selectedMonitor;
MonitorInUse monitorSetUp;
// Why the last initialisation set up no monitor; the error text of its code says it.
uint16_t refusalCode = kMonitorOk;
std::string refusalText;
RowerNotices rowerNotices;
// How the description of the monitor in use names the setting ("auto (the default)"), before
// what the setting settled on.
std::string settingDescription;
// The last tkcmdsetCSAFE_init_protocol's timeout, for a monitor that takes over later.
std::optional<uint16_t> protocolTimeout;
// Under "auto", while the simulated rower stands in: the search for a monitor on USB or a
// Bluetooth rower.
std::unique_ptr<AutoMonitorSwitch> lateMonitors;

std::shared_ptr<MonitorBackend> currentBackend()
{
    const std::lock_guard lock(libraryMutex);
    return activeBackend;
}

void copyText(const std::string &text, char *buffer, std::size_t size)
{
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

uint16_t readIdentity(IdentityField field, uint16_t unitAddress, char *buffer)
{
    if (!buffer)
        return kMonitorBadArgument;
    const std::shared_ptr<MonitorBackend> backend = currentBackend();
    if (!backend)
        return kMonitorNotInitialised;
    std::optional<std::string> text;
    const uint16_t result = backend->identity(field, unitAddress, text);
    if (text)
        copyText(*text, buffer, kTextBufferSize);
    return result;
}

uint16_t describe(const char *description, char *buffer, uint16_t size)
{
    if (!buffer || size == 0)
        return kMonitorBadArgument;
    copyText(description, buffer, size);
    return kMonitorOk;
}

// Sets the power of backend when it is the virtual erg; nothing for any other monitor. It holds
// the backend weakly, so that it does nothing once the library has replaced it.
std::function<void(int)> virtualErgLever(const std::shared_ptr<MonitorBackend> &backend)
{
    const std::shared_ptr<VirtualMonitor> virtualErg
        = std::dynamic_pointer_cast<VirtualMonitor>(backend);
    if (!virtualErg)
        return {};
    return [erg = std::weak_ptr<VirtualMonitor>(virtualErg)](int percent) {
        if (const std::shared_ptr<VirtualMonitor> held = erg.lock())
            held->setPower(virtualErgWatts(percent));
    };
}

// Sets up the selected monitor, or says why it cannot. With libraryMutex held.
uint16_t chooseBackend()
{
    if (!selectedMonitor) {
        activeBackend.reset();
        monitorSetUp = {};
        refusalCode = kMonitorNotInitialised;
        refusalText = "No monitor was selected";
        return refusalCode;
    }
    const MonitorSelection selection = *selectedMonitor;
    BackendChoice choice = chooseMonitorBackend(selection.setting.c_str(), selection.name);
    settingDescription = selection.setting + " (" + selection.reason + ")";
    monitorSetUp.description
        = settingDescription + (choice.detail.empty() ? "" : ": " + choice.detail);
    monitorSetUp.simulated = choice.backend && choice.backend->simulated();
    std::fprintf(stderr, "Powerhold: monitor %s\n", monitorSetUp.description.c_str());
    activeBackend = std::move(choice.backend);
    monitorSetUp.setVirtualErgPower = virtualErgLever(activeBackend);
    refusalCode = choice.error;
    refusalText = choice.message;
    if (!activeBackend) {
        std::fprintf(stderr, "%s\n", choice.message.c_str());
        rowerNotices.add(refusedSettingNotice(choice.error, choice.message));
        return choice.error;
    }
    if (!choice.notice.empty())
        std::fprintf(stderr, "%s\n", choice.notice.c_str());
    // The simulated rower stands in only until a monitor is plugged in or a Bluetooth rower is
    // heard and connected.
    if (selection.setting == "auto" && activeBackend->simulated()) {
        lateMonitors = std::make_unique<AutoMonitorSwitch>(lookOnUsbAndBluetooth(
            [selection] { return lookForMonitorOnUsb(selection.setting, selection.name); },
            [] {
                return makeBackendWithPlugin(
                    "ble", std::nullopt, "auto looks for no Bluetooth rower");
            }));
        lateMonitors->start();
    }
    return kMonitorOk;
}

} // namespace

std::string selectedMonitorSetting()
{
    const std::lock_guard lock(libraryMutex);
    return selectedMonitor ? selectedMonitor->setting : std::string();
}

void installMonitorBackend(std::shared_ptr<MonitorBackend> backend)
{
    installStandInMonitor(std::move(backend), nullptr);
}

void installStandInMonitor(
    std::shared_ptr<MonitorBackend> standIn, std::unique_ptr<AutoMonitorSwitch> search)
{
    // The search it replaces ends only after the lock: it waits for a look under way.
    std::unique_ptr<AutoMonitorSwitch> previousSearch;
    const std::lock_guard lock(libraryMutex);
    backendInstalled = standIn != nullptr;
    activeBackend = std::move(standIn);
    previousSearch = std::exchange(lateMonitors, std::move(search));
    if (lateMonitors)
        lateMonitors->start();
}

void selectMonitor(std::optional<MonitorSelection> selection)
{
    const std::lock_guard lock(libraryMutex);
    selectedMonitor = std::move(selection);
}

MonitorInUse monitorInUse()
{
    const std::lock_guard lock(libraryMutex);
    return monitorSetUp;
}

std::vector<std::string> takeRowerNotices()
{
    return rowerNotices.take();
}

void interruptMonitorLibrary()
{
    setMonitorLibraryInterrupted(true);
}

void shutDownMonitorLibrary()
{
    setMonitorLibraryInterrupted(true);
    std::shared_ptr<MonitorBackend> backend;
    std::unique_ptr<AutoMonitorSwitch> search;
    {
        const std::lock_guard lock(libraryMutex);
        search = std::move(lateMonitors);
        backend = std::move(activeBackend);
        activeBackend.reset();
        backendInstalled = false;
        monitorSetUp = {};
        refusalCode = kMonitorOk;
    }
    // Outside the lock: the search and the monitor wait for their own threads as they go.
    search.reset();
    backend.reset();
    rowerNotices.clear();
    setMonitorLibraryInterrupted(false);
}

std::string monitorChoice()
{
    std::shared_ptr<MonitorBackend> backend;
    std::string description;
    {
        const std::lock_guard lock(libraryMutex);
        backend = activeBackend;
        description = monitorSetUp.description;
    }
    const std::string device = backend ? backend->chosenDevice() : std::string();
    return device.empty() ? device : description + ": " + device;
}

uint16_t tkcmdsetDDI_init()
{
    std::shared_ptr<MonitorBackend> backend;
    // The monitor set up before goes only after the lock: it may wait for a thread of its own.
    std::shared_ptr<MonitorBackend> previous;
    std::unique_ptr<AutoMonitorSwitch> previousSearch;
    {
        const std::lock_guard lock(libraryMutex);
        previous = activeBackend;
        if (!backendInstalled) {
            previousSearch = std::move(lateMonitors);
            const uint16_t refused = chooseBackend();
            if (refused != kMonitorOk)
                return refused;
        } else {
            settingDescription = "a monitor the program installed";
            monitorSetUp = { settingDescription, activeBackend->simulated(),
                virtualErgLever(activeBackend) };
            refusalCode = kMonitorOk;
        }
        backend = activeBackend;
    }
    return backend->initDriver();
}

bool lateMonitorFound()
{
    const std::lock_guard lock(libraryMutex);
    return lateMonitors && lateMonitors->found();
}

std::optional<MonitorInUse> switchToLateMonitor()
{
    std::unique_ptr<AutoMonitorSwitch> search; // ends after the lock
    std::shared_ptr<MonitorBackend> previous; // goes after the lock
    std::shared_ptr<MonitorBackend> backend;
    MonitorInUse inUse;
    {
        const std::lock_guard lock(libraryMutex);
        std::optional<LateMonitor> late = lateMonitors ? lateMonitors->take() : std::nullopt;
        if (!late)
            return std::nullopt;
        search = std::move(lateMonitors);
        // Brought up as the first monitor was; the monitors that "auto" chooses open nothing
        // here and cannot fail, and the poll thread's first command says whether the monitor
        // answers.
        late->backend->initDriver();
        if (protocolTimeout)
            late->backend->initProtocol(*protocolTimeout);
        previous = std::exchange(activeBackend, late->backend);
        backend = activeBackend;
        monitorSetUp.description = settingDescription + ": " + late->detail;
        monitorSetUp.simulated = activeBackend->simulated();
        monitorSetUp.setVirtualErgPower = virtualErgLever(activeBackend);
        refusalCode = kMonitorOk;
        std::fprintf(stderr, "Powerhold: monitor %s\n", monitorSetUp.description.c_str());
        inUse = monitorSetUp;
    }
    // Discovered as at start, so that a monitor this user may not open says why in the window.
    uint16_t count = 0;
    const uint16_t found = backend->discover(MonitorModel::KV20, 0, count);
    if (found != kMonitorOk) {
        const std::optional<std::string> notice = discoveryNotice(found,
            backend->errorText(found).value_or(monitorErrorText(found)), selectedMonitorSetting());
        if (notice)
            rowerNotices.add(*notice);
    }
    return inUse;
}

uint16_t tkcmdsetCSAFE_init_protocol(uint16_t timeoutMs)
{
    std::shared_ptr<MonitorBackend> backend;
    {
        const std::lock_guard lock(libraryMutex);
        protocolTimeout = timeoutMs;
        backend = activeBackend;
    }
    return backend ? backend->initProtocol(timeoutMs) : kMonitorNotInitialised;
}

uint16_t tkcmdsetDDI_discover_kv20s(const char *productName, uint16_t startAddress, uint16_t *count)
{
    if (!productName || !count)
        return kMonitorBadArgument;
    MonitorModel model;
    if (std::strcmp(productName, kKV20Product) == 0)
        model = MonitorModel::KV20;
    else if (std::strcmp(productName, kKV30Product) == 0)
        model = MonitorModel::KV30;
    else
        return kMonitorUnknownProduct;
    const std::shared_ptr<MonitorBackend> backend = currentBackend();
    if (!backend)
        return kMonitorNotInitialised;
    uint16_t found = 0;
    const uint16_t result = backend->discover(model, startAddress, found);
    if (result == kMonitorOk) {
        *count = found;
        return result;
    }
    const std::optional<std::string> notice = discoveryNotice(result,
        backend->errorText(result).value_or(monitorErrorText(result)), selectedMonitorSetting());
    if (notice)
        rowerNotices.add(*notice);
    return result;
}

uint16_t tkcmdsetDDI_fw_version(uint16_t unitAddress, char *version)
{
    return readIdentity(IdentityField::FirmwareVersion, unitAddress, version);
}

uint16_t tkcmdsetDDI_hw_version(uint16_t unitAddress, char *version)
{
    return readIdentity(IdentityField::HardwareVersion, unitAddress, version);
}

uint16_t tkcmdsetDDI_serial_number(uint16_t unitAddress, char *serialNumber)
{
    return readIdentity(IdentityField::SerialNumber, unitAddress, serialNumber);
}

uint16_t tkcmdsetDDI_get_error_name(uint16_t code, char *name, uint16_t size)
{
    return describe(monitorErrorName(code), name, size);
}

uint16_t tkcmdsetDDI_get_error_text(uint16_t code, char *text, uint16_t size)
{
    std::shared_ptr<MonitorBackend> backend;
    std::optional<std::string> detail;
    {
        const std::lock_guard lock(libraryMutex);
        backend = activeBackend;
        // A refused setting leaves no backend to explain itself: its message does.
        if (!backend && code != kMonitorOk && code == refusalCode)
            detail = refusalText;
    }
    if (backend)
        detail = backend->errorText(code);
    return describe(detail ? detail->c_str() : monitorErrorText(code), text, size);
}

uint16_t tkcmdsetCSAFE_command(uint16_t unitAddress, uint16_t commandLength,
    const uint32_t *command, uint16_t *replyLength, uint32_t *reply)
{
    if (!command || commandLength == 0 || !replyLength || !reply)
        return kMonitorBadArgument;
    const std::shared_ptr<MonitorBackend> backend = currentBackend();
    if (!backend)
        return kMonitorNotInitialised;
    const std::vector<uint32_t> elements(command, command + commandLength);
    std::vector<uint32_t> answer;
    const uint16_t result = backend->command(unitAddress, elements, answer);
    if (result != kMonitorOk)
        return result;
    const std::size_t stored = std::min(answer.size(), kReplyCapacity);
    std::copy_n(answer.begin(), stored, reply);
    *replyLength = static_cast<uint16_t>(stored);
    return answer.size() > kReplyCapacity ? kMonitorReplyTooLong : kMonitorOk;
}

uint16_t tkcmdsetCSAFE_get_status()
{
    const std::shared_ptr<MonitorBackend> backend = currentBackend();
    return backend ? backend->status() : 0;
}
