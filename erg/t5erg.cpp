// SPDX-License-Identifier: GPL-3.0-or-later
#include "t5erg.h"

#include "log/t5logger.h"
#include "monitorapi.h"
#include "monitorerror.h"
#include "monitorlib/monitorlibrary.h"

namespace {

constexpr const char *kKV20Product = "Tarvelo Kinoview 20 (KV20)";
constexpr const char *kKV30Product = "Tarvelo Kinoview 30 (KV30)";
constexpr uint16_t kProtocolTimeout = 100;
constexpr uint16_t kDiscoveryFailed = 1;
constexpr int kTextSize = 256;

} // namespace

void T5Erg::logError(uint16_t code)
{
    logger->logEvent(monitorErrorRow("T5Erg::Error (%d): %s %s", code));
}

uint16_t T5Erg::logIdentity(IdentityRead read, const char *event, const char *format)
{
    // The row is written whatever the read returned: a failed read shows what the buffer holds.
    char text[kTextSize] = {};
    const uint16_t result = read(0, text);
    text[kTextSize - 1] = '\0';
    logger->logEvent(event, QString::asprintf(format, text));
    return result;
}

void T5Erg::init(bool debugMode, T5Logger *log)
{
    debug = debugMode;
    logger = log;

    if (debug)
        logger->logEvent("T5Erg::Initializing DDI");
    uint16_t result = tkcmdsetDDI_init();
    if (result != 0 && debug)
        logError(result);

    if (debug)
        logger->logEvent("T5Erg::Initializing CSAFE");
    result = tkcmdsetCSAFE_init_protocol(kProtocolTimeout);
    if (result != 0 && debug)
        logError(result);
}

void T5Erg::discoverMonitors()
{
    if (debug)
        logger->logEvent("T5Erg::Discovering KVs");

    // A KV30 is looked for only when the KV20 call fails.
    uint16_t result = 0;
    if (tkcmdsetDDI_discover_kv20s(kKV20Product, 0, &kv20Count) != 0
        && tkcmdsetDDI_discover_kv20s(kKV30Product, 0, &kv30Count) != 0) {
        result = kDiscoveryFailed;
        if (debug)
            logError(kDiscoveryFailed);
    }

    if (debug && (kv20Count != 0 || kv30Count != 0)) {
        result |= logIdentity(tkcmdsetDDI_fw_version, "KV Firmware Version:", "FW: %s");
        result |= logIdentity(tkcmdsetDDI_hw_version, "KV Hardware Version:", "HW: %s");
        result |= logIdentity(tkcmdsetDDI_serial_number, "KV Serial Number:", "SN: %s");
    }

    if (static_cast<int>(kv20Count) + static_cast<int>(kv30Count) != 0 && result == 0) {
        // A monitor that chose its device only now names it once it is found.
        if (!found && debug) {
            const std::string choice = monitorChoice();
            if (!choice.empty())
                logger->logEvent("Monitor", QString::fromLocal8Bit(choice.c_str()));
        }
        found = true;
    }

    if (debug)
        logger->logEvent(
            QString::asprintf("T5Erg::%d KV20s and %d KV30s discovered", kv20Count, kv30Count));
}

bool T5Erg::launchPollThread()
{
    if (!found)
        return false;
    if (debug)
        logger->logEvent("T5Erg::Launching erg communcations thread");
    pollThread.launch(debug ? logger : nullptr);
    return true;
}

bool T5Erg::killPollThread()
{
    if (debug)
        logger->logEvent("T5Erg::Killing erg communications thread");
    return pollThread.requestStop();
}

void T5Erg::shutDown()
{
    // First, so that a poll thread inside a lookup or a connection comes out at once.
    interruptMonitorLibrary();
    pollThread.stop();
    shutDownMonitorLibrary();
}
