// SPDX-License-Identifier: MIT
// The real places printer bytes go: a printer port, any other character device, a plain file or
// FIFO, a PDF file, a CUPS queue (raw, or the PDF rendering) and a CUPS queue taking raw bytes.
// A destination is read once per run (from KVPRIEST_PRINTER, or found); a print job to it asks
// for its readiness as a BIOS status byte, then takes the print stream, and says in words what
// was wrong when anything was.
#pragma once

#include "platform/pc/replacing_file.h"
#include "platform/printer/printer_cups.h"

#include <cstddef>
#include <string>

// The kinds of destination, each one entry of the destination table (printer_devices.cpp).
enum class printer_kind {
    none,      // no printer named and none found
    port,      // a printer port (/dev/lp0, /dev/usb/lp0): its status lines tell its readiness
    device,    // any other character device (a serial port, /dev/null): the bytes as they are
    file,      // a plain file (appended to) or a FIFO
    pdf,       // a PDF file, replaced by each printout (the PDF rendering)
    cups,      // a CUPS queue: raw bytes to a raw queue, the PDF rendering to any other
    cups_raw,  // a CUPS queue that gets the raw bytes whatever it is
};

struct printer_destination {
    printer_kind kind = printer_kind::none;
    std::string where;   // the device's or file's path (a relative one from the program's start-up folder),
                         // or the CUPS queue ("" the default destination)
    std::string shown;   // the destination as messages name it: "cups:kvtest", "/dev/usb/lp0"
    bool found = false;  // not named by KVPRIEST_PRINTER but found where a printer usually is
};

// The destination KVPRIEST_PRINTER names; where it is unset or empty, /dev/usb/lp0 or /dev/lp0
// where one exists, else the CUPS default destination.
printer_destination printer_destination_from_environment();
// A destination named as KVPRIEST_PRINTER names one.
printer_destination printer_destination_named(const std::string& setting);

// One print run to one destination. A job that ends without close delivers nothing it still
// holds (no CUPS job is sent, a PDF file is not replaced).
class printer_job {
public:
    explicit printer_job(printer_destination destination);
    ~printer_job();
    printer_job(const printer_job&) = delete;
    printer_job& operator=(const printer_job&) = delete;

    // The destination's readiness as a BIOS status byte (printer_status_ready when it is ready);
    // the check creates nothing. A FIFO found ready is held open until the run that follows.
    int status();
    // Opens the print stream; 0, or a negative errno.
    int open();
    // Sends bytes exactly as given; 0, or the negative errno of the first failure (which sticks).
    int write(const char* bytes, size_t count);
    // Ends the run; 0 when every byte reached the printer (or its spooler, or the PDF file), else
    // a negative errno.
    int close();
    // Ends the run without delivering what it holds.
    void abandon();

    const printer_destination& destination() const { return destination_; }
    // The file the job writes into (a PDF file it replaces, a plain file it appends to), else "".
    std::string file_path() const;
    // What was wrong, in words ("out of paper", "the queue is stopped"), after a status other than
    // ready or a failure; "" otherwise.
    const std::string& problem() const { return problem_; }
    // The full path of the file a closed run wrote (a PDF file), else "".
    const std::string& file_written() const { return file_written_; }

    // The state of a run, kept by the destination's entry.
    struct run_state {
        int fd = -1;              // port, device, file or FIFO
        int held_fifo = -1;       // a FIFO found ready, kept open so that its reader sees no end
        bool open = false;        // the stream is open
        int error = 0;            // the errno value of the first failure of this run
        std::string printout;     // CUPS and PDF: the run's bytes, handed over at its end
        replacing_file pdf;       // pdf: the temporary file
        cups_job_time cups_time;  // CUPS: the time the job has spent with the scheduler
    };

private:
    printer_destination destination_;
    run_state run_;
    std::string problem_;
    std::string file_written_;
};

// The print run of the platform's printer services (printer_status, printer_open, printer_write,
// printer_close of a program on a terminal): the destination read by the status check is the one
// the run that follows opens.
int printer_device_status();
int printer_device_open();
int printer_device_write(const char* bytes, size_t count);
int printer_device_close();
// Ends the run so that printer_device_close delivers nothing (a run that failed before its end).
void printer_device_abandon();
// The file the last printer_device_close wrote (a PDF file), given once; "" when none.
std::string printer_device_take_file_written();
// The file the run under way writes into (printer_job::file_path), else "".
std::string printer_device_file_path();

// The BIOS status byte from a parallel port's status lines, and from a USB printer's class status.
int bios_status_from_parallel(int raw);
int bios_status_from_usb(int raw);

// How long a printer may take no bytes before the run fails: a stuck printer, a FIFO nobody
// reads, a scheduler that does not answer.
constexpr int printer_stall_limit_ms = 10000;

// For tests: a shorter stall limit (0 restores printer_stall_limit_ms), and a PDF filter of
// their own ("" restores the kvpriest-pdf of the installation).
void printer_set_stall_limit_ms(int ms);
void printer_set_pdf_filter(const std::string& path);
