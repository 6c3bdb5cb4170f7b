// The printer devices: where printer bytes go (KVPRIEST_PRINTER: a printer device, a CUPS queue,
// a PDF file, or a plain file or FIFO), their status as a BIOS status byte, and the print stream.
// Devices, files and FIFOs are written without blocking, with the stall limit; CUPS queues and PDF
// files get the whole printout at its end (printer_cups.cpp, printer_pdf.cpp).
#include "platform/printer_devices.h"

#include "platform/printer_cups.h"
#include "platform/printer_io.h"
#include "platform/printer_pdf.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The device number of the kernel's USB printer driver; its status request gives the USB class
// status byte. Any other device that answers the request is read as a parallel port.
static const unsigned usb_printer_major = 180;

// Where printer bytes can go.
enum class printer_kind {
    none,
    device,    // a character device: a printer port, or any other (/dev/null, a serial port)
    file,      // a plain file (appended to) or a FIFO
    cups,      // a CUPS queue: raw bytes to a raw queue, the PDF rendering to any other
    cups_raw,  // a CUPS queue that gets the raw bytes whatever it is
    pdf,       // a PDF file, replaced by each printout
};

struct printer_target {
    printer_kind kind = printer_kind::none;
    std::string where;  // device or file path, or CUPS queue name (empty for the default destination)
};

// The print run under way.
struct print_run {
    bool open = false;
    printer_target target;
    int fd = -1;            // device, file or FIFO
    bool failed = false;    // a write of this run failed
    std::string printout;   // CUPS and PDF: the run's bytes, handed over at its end
    pdf_file_run pdf_file;  // pdf:FILE: the temporary file
};

static print_run run;

// A FIFO stays open for writing from its status check until the run that follows it: closing it
// in between would give its reader an end of file, and a reader such as cat would be gone before
// the printout came.
static int held_fifo = -1;
static dev_t held_device;
static ino_t held_inode;

static const char* const prefix_cups = "cups:";
static const char* const prefix_cups_raw = "cups-raw:";
static const char* const prefix_pdf = "pdf:";

static bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

static bool exists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

// Reads KVPRIEST_PRINTER, or looks for a printer where none is named: a printer device, else the
// CUPS default destination (which, where there is none, is no printer).
static printer_target find_printer() {
    printer_target target;
    const char* setting = getenv("KVPRIEST_PRINTER");
    std::string named = setting ? setting : "";
    if (named.empty()) {
        if (exists("/dev/usb/lp0")) named = "/dev/usb/lp0";
        else if (exists("/dev/lp0")) named = "/dev/lp0";
        else named = prefix_cups;
    }
    const struct {
        const char* prefix;
        printer_kind kind;
    } prefixed[] = {
        {prefix_cups_raw, printer_kind::cups_raw}, {prefix_cups, printer_kind::cups}, {prefix_pdf, printer_kind::pdf}};
    for (const auto& kind : prefixed) {
        if (!starts_with(named, kind.prefix)) continue;
        target.kind = kind.kind;
        target.where = named.substr(std::string(kind.prefix).size());
        return target;
    }
    target.where = named;
    struct stat info;
    target.kind = stat(named.c_str(), &info) == 0 && S_ISCHR(info.st_mode) ? printer_kind::device : printer_kind::file;
    return target;
}

int bios_status_from_parallel(int raw) {
    // The port's status lines: the BIOS byte has the error and acknowledge bits inverted.
    return ((raw & 0xF8) ^ 0x48) & 0xFF;
}

int bios_status_from_usb(int raw) {
    // A USB printer's class status: bit 3 no error, bit 4 selected, bit 5 paper empty.
    int status = 0x80;
    if (raw & 0x10) status |= 0x10;
    if (raw & 0x20) status |= 0x20;
    if (!(raw & 0x08)) status |= 0x08;
    return status;
}

static int open_device(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// A device's status through the line printer driver's status request. A device that cannot be
// opened is not ready; one that has no such request (ENOTTY, EINVAL) has nothing to report and
// is ready; one that answers is judged by its answer.
static int device_status(const std::string& path) {
    int fd = open_device(path);
    if (fd < 0) return printer_status_io_error;
    struct stat info;
    bool usb = fstat(fd, &info) == 0 && major(info.st_rdev) == usb_printer_major;
    int raw = 0;
    int asked = ioctl(fd, LPGETSTATUS, &raw);
    int reason = errno;
    close(fd);
    if (asked != 0) return reason == ENOTTY || reason == EINVAL ? printer_status_ready : printer_status_io_error;
    return usb ? bios_status_from_usb(raw) : bios_status_from_parallel(raw);
}

static void release_held_fifo() {
    if (held_fifo >= 0) close(held_fifo);
    held_fifo = -1;
}

// The held FIFO when it is the one at path now, else -1 (and the held one is let go).
static int take_held_fifo(const std::string& path) {
    struct stat info;
    int fd = -1;
    if (held_fifo >= 0 && stat(path.c_str(), &info) == 0 && info.st_dev == held_device && info.st_ino == held_inode) {
        fd = held_fifo;
        held_fifo = -1;
    }
    release_held_fifo();
    return fd;
}

// Whether a path that is not a character device may take printer bytes: a regular file or a FIFO
// (a missing file is created), never a folder, a disk or a socket.
static bool file_kind_prints(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode);
}

// A file or FIFO is ready when it can be opened for writing, and a missing file when this user
// may create it in its folder; the check creates nothing. A FIFO without a reader cannot be opened.
static int file_status(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return errno == ENOENT && printer_folder_lets_create(path) ? printer_status_ready : printer_status_io_error;
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) return printer_status_io_error;
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return printer_status_io_error;
    if (S_ISFIFO(info.st_mode)) {
        release_held_fifo();  // only now, so that the reader always has a writer
        held_fifo = fd;
        held_device = info.st_dev;
        held_inode = info.st_ino;
    } else {
        close(fd);
    }
    return printer_status_ready;
}

int printer_device_status() {
    printer_target target = find_printer();
    if (target.kind != printer_kind::file) release_held_fifo();
    switch (target.kind) {
    case printer_kind::device: return device_status(target.where);
    case printer_kind::file: return file_status(target.where);
    case printer_kind::cups:
    case printer_kind::cups_raw: return cups_queue_status(target.where);
    case printer_kind::pdf: return pdf_file_ready(target.where) ? printer_status_ready : printer_status_io_error;
    default: return printer_status_io_error;  // no printer at all
    }
}

// Lets go of whatever a run left open (a run that was never closed).
static void end_run() {
    if (run.fd >= 0) close(run.fd);
    if (run.pdf_file.fd >= 0) pdf_file_finish(run.pdf_file, "", false);
    run = print_run();
}

int printer_device_open() {
    end_run();
    run.target = find_printer();
    if (run.target.kind != printer_kind::file) release_held_fifo();
    const std::string& where = run.target.where;
    switch (run.target.kind) {
    case printer_kind::device: run.fd = open_device(where); break;
    case printer_kind::file:
        run.fd = take_held_fifo(where);
        if (run.fd < 0 && file_kind_prints(where))
            run.fd = open(where.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        break;
    case printer_kind::cups:
    case printer_kind::cups_raw: run.open = true; return 0;
    case printer_kind::pdf: run.open = pdf_file_begin(run.pdf_file, where); return run.open ? 0 : -1;
    default: return -1;
    }
    run.open = run.fd >= 0;
    return run.open ? 0 : -1;
}

int printer_device_write(const char* bytes, size_t count) {
    if (!run.open || run.failed) return -1;
    switch (run.target.kind) {
    case printer_kind::cups:
    case printer_kind::cups_raw:
    case printer_kind::pdf: run.printout.append(bytes, count); return 0;
    default:
        if (printer_write_all(run.fd, bytes, count)) return 0;
        run.failed = true;
        return -1;
    }
}

int printer_device_close() {
    if (!run.open) return -1;
    bool ok = !run.failed;
    switch (run.target.kind) {
    case printer_kind::cups:
    case printer_kind::cups_raw:
        ok = ok && cups_queue_print(run.target.where, run.target.kind == printer_kind::cups_raw, run.printout);
        break;
    case printer_kind::pdf: ok = pdf_file_finish(run.pdf_file, run.printout, ok); break;
    default:
        if (close(run.fd) != 0) ok = false;
        run.fd = -1;
        break;
    }
    end_run();
    return ok ? 0 : -1;
}
