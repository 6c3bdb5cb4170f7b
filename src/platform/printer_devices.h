// The real places printer bytes go (KVPRIEST_PRINTER: a printer device, a CUPS queue, a PDF file,
// or a plain file or FIFO), their status as a BIOS status byte, and the print stream.
#pragma once

#include <cstddef>
#include <string>

// The status of the printer that KVPRIEST_PRINTER names (or that is found): 0x90 when ready.
int printer_device_status();
// Opens the print stream for one run; 0, or -1 when it cannot be opened.
int printer_device_open();
// Sends bytes exactly as given; 0, or -1 after a failure.
int printer_device_write(const char* bytes, size_t count);
// Ends the run; 0 when every byte reached the printer (or its spooler, or the PDF file), else -1.
int printer_device_close();

// The BIOS status byte from a parallel port's status lines, and from a USB printer's class status.
int bios_status_from_parallel(int raw);
int bios_status_from_usb(int raw);

// How long a printer may take no bytes before the run fails: a stuck printer, a FIFO nobody
// reads, a scheduler that does not answer.
constexpr int printer_stall_limit_ms = 10000;

// For tests: a shorter stall limit (0 restores printer_stall_limit_ms), and a PDF filter of
// their own ("" restores the kvpriest-pdf beside the program).
void printer_set_stall_limit_ms(int ms);
void printer_set_pdf_filter(const std::string& path);
