// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MONITORAPI_H
#define MONITORAPI_H

#include <cstdint>

// The rowing monitor's two libraries as the program sees them: a device-driver layer
// (tkcmdsetDDI_*: set-up, discovery, identity, error texts) and a CSAFE layer
// (tkcmdsetCSAFE_*: command frames and the status byte). Every function that returns an error
// code returns 0 for success. Text buffers without a size argument must hold 256 bytes; reply
// buffers must hold 64 elements.
extern "C" {

// Brings up the device-driver layer. Call once, before any other function.
uint16_t tkcmdsetDDI_init();

// Brings up the CSAFE layer; timeoutMs is how long a command waits for the monitor's reply.
uint16_t tkcmdsetCSAFE_init_protocol(uint16_t timeoutMs);

// Counts the attached monitors of the model that productName names, "Tarvelo Kinoview 20 (KV20)"
// or "Tarvelo Kinoview 30 (KV30)", from unit address startAddress on. *count is written only on
// success.
uint16_t tkcmdsetDDI_discover_kv20s(
    const char *productName, uint16_t startAddress, uint16_t *count);

// Identity of the monitor at unitAddress, as NUL-terminated text in a 256-byte buffer.
uint16_t tkcmdsetDDI_fw_version(uint16_t unitAddress, char *version);
uint16_t tkcmdsetDDI_hw_version(uint16_t unitAddress, char *version);
uint16_t tkcmdsetDDI_serial_number(uint16_t unitAddress, char *serialNumber);

// Short name and description of an error code of either layer, cut to fit size bytes with the NUL.
uint16_t tkcmdsetDDI_get_error_name(uint16_t code, char *name, uint16_t size);
uint16_t tkcmdsetDDI_get_error_text(uint16_t code, char *text, uint16_t size);

// Sends a CSAFE command of commandLength elements (one byte value each) to the monitor at
// unitAddress. On success *replyLength holds the number of reply elements stored in reply, at
// most 64.
uint16_t tkcmdsetCSAFE_command(uint16_t unitAddress, uint16_t commandLength,
    const uint32_t *command, uint16_t *replyLength, uint32_t *reply);

// The CSAFE status byte of the reply to the last command, in the low 8 bits.
uint16_t tkcmdsetCSAFE_get_status();
}

#endif // MONITORAPI_H
