// SPDX-License-Identifier: MIT
// The printer services of platform.h on the real printer destinations (printer_devices.h), for
// the program on a terminal: To Printer's bytes go from here to a device, a file or a CUPS queue.
// The memory backend defines these services itself and captures the bytes instead.
#include "platform/platform.h"
#include "platform/printer/printer_devices.h"

int printer_status() { return printer_device_status(); }
int printer_open() { return printer_device_open(); }
int printer_write(const char* bytes, size_t count) { return printer_device_write(bytes, count); }
int printer_close() { return printer_device_close(); }
