#include "t5erg.h"

#include "log/t5logger.h"
#include "monitorapi.h"
#include "monitorerror.h"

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
        char firmware[kTextSize] = {};
        result |= tkcmdsetDDI_fw_version(0, firmware);
        firmware[kTextSize - 1] = '\0';
        logger->logEvent("KV Firmware Version:", QString::asprintf("FW: %s", firmware));

        char hardware[kTextSize] = {};
        result |= tkcmdsetDDI_hw_version(0, hardware);
        hardware[kTextSize - 1] = '\0';
        logger->logEvent("KV Hardware Version:", QString::asprintf("HW: %s", hardware));

        char serialNumber[kTextSize] = {};
        result |= tkcmdsetDDI_serial_number(0, serialNumber);
        serialNumber[kTextSize - 1] = '\0';
        logger->logEvent("KV Serial Number:", QString::asprintf("SN: %s", serialNumber));
    }

    if (static_cast<int>(kv20Count) + static_cast<int>(kv30Count) != 0 && result == 0)
        found = true;

    if (debug)
        logger->logEvent(
            QString::asprintf("T5Erg::%d KV20s and %d KV30s discovered", kv20Count, kv30Count));
}

bool T5Erg::launchPollThread()
{
    if (!found)
        return false;
    if (debug) {
        logger->logEvent("T5Erg::Launching erg communcations thread");
        // A thread still finishing its last pass keeps the log it was started with.
        if (!pollThread.isRunning())
            pollThread.enableDebugLog(logger);
    }
    pollThread.start();
    return true;
}

bool T5Erg::killPollThread()
{
    if (debug)
        logger->logEvent("T5Erg::Killing erg communications thread");
    return pollThread.requestStop();
}
