// SPDX-License-Identifier: MIT
// The printer destinations, one entry of one table each: how a destination is read from
// KVPRIEST_PRINTER, how each kind tells its readiness as a BIOS status byte, opens, takes bytes
// and ends a run, and what it says when something was wrong. Ports, devices, files and FIFOs are
// written without blocking, with the stall limit; CUPS queues and PDF files get the whole
// printout at its end (printer_cups.cpp, printer_pdf.cpp).
#include "platform/printer/printer_devices.h"

#include "platform/platform.h"
#include "platform/printer/printer_cups.h"
#include "platform/printer/printer_io.h"
#include "platform/printer/printer_pdf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/lp.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The platform's printer services' own state.
static std::unique_ptr<printer_job> service_job;  // the job of the print run under way, from its status check
static bool service_job_checked;                  // a status check made it, and no run has opened it yet
static std::string service_file_written;          // the file the last run wrote (pdf: and file printers)

// The device numbers of the kernel's printer drivers: the parallel port's lp and the USB
// printer's usblp, whose status request gives the USB class status byte.
static const unsigned parallel_printer_major = 6;
static const unsigned usb_printer_major = 180;

static const char* const usb_printer_path = "/dev/usb/lp0";
static const char* const parallel_printer_path = "/dev/lp0";

using run_state = printer_job::run_state;

// ---- Reading a destination -------------------------------------------------------------------

static bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

static bool exists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

// The destinations named by a prefix.
static const struct {
    const char* prefix;
    printer_kind kind;
} prefixed_destinations[] = {
    {"cups-raw:", printer_kind::cups_raw},
    {"cups:", printer_kind::cups},
    {"pdf:", printer_kind::pdf},
};

printer_destination printer_destination_named(const std::string& setting) {
    printer_destination destination;
    destination.shown = setting;
    if (setting.empty()) return destination;
    // A relative path is the user's, from the folder the program was started in, whatever folder it
    // is in now (the full-screen program changes into its profile folders).
    for (const auto& prefixed : prefixed_destinations) {
        if (!starts_with(setting, prefixed.prefix)) continue;
        destination.kind = prefixed.kind;
        destination.where = setting.substr(strlen(prefixed.prefix));
        if (destination.kind == printer_kind::cups && destination.where.empty())
            destination.shown = "the CUPS default destination";
        if (destination.kind == printer_kind::pdf) destination.where = program_start_relative(destination.where);
        return destination;
    }
    destination.where = program_start_relative(setting);
    struct stat info;
    if (stat(destination.where.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
        unsigned driver = major(info.st_rdev);
        destination.kind =
            driver == parallel_printer_major || driver == usb_printer_major ? printer_kind::port : printer_kind::device;
    } else {
        destination.kind = printer_kind::file;
    }
    return destination;
}

printer_destination printer_destination_from_environment() {
    const char* setting = getenv("KVPRIEST_PRINTER");
    if (setting && *setting) return printer_destination_named(setting);
    // Nothing named: a printer device, else the CUPS default destination.
    const char* found = exists(usb_printer_path)        ? usb_printer_path
                        : exists(parallel_printer_path) ? parallel_printer_path
                                                        : "cups:";
    printer_destination destination = printer_destination_named(found);
    destination.found = true;
    return destination;
}

// ---- Ports and other devices -----------------------------------------------------------------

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

// A status byte other than ready in words.
static std::string status_words(int status) {
    std::string words;
    auto add = [&words](const char* word) { words += (words.empty() ? "" : ", ") + std::string(word); };
    if (!(status & 0x80)) add("busy");
    if (!(status & 0x10)) add("off line");
    if (status & 0x20) add("out of paper");
    if (status & 0x08) add("an error");
    if (status & 0x40) add("acknowledge set");
    if (status & 0x01) add("time-out");
    char code[8];
    snprintf(code, sizeof code, "0x%02X", status & 0xFF);
    return "the printer reports " + (words.empty() ? std::string("itself not ready") : words) + " (status " + code +
           ")";
}

static int open_device(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

static std::string cannot_open(int error) { return std::string("cannot be opened: ") + strerror(error); }

// A port's status through the line printer driver's status request. A port that cannot be opened
// is not ready; one that has no such request (ENOTTY, EINVAL) has nothing to report and is ready;
// one that answers is judged by its answer.
static int port_status(const printer_destination& destination, run_state&, std::string& problem) {
    int fd = open_device(destination.where);
    if (fd < 0) {
        problem = cannot_open(errno);
        return printer_status_io_error;
    }
    struct stat info;
    bool usb = fstat(fd, &info) == 0 && major(info.st_rdev) == usb_printer_major;
    int raw = 0;
    int asked = ioctl(fd, LPGETSTATUS, &raw);
    int reason = errno;
    close(fd);
    if (asked != 0) {
        if (reason == ENOTTY || reason == EINVAL) return printer_status_ready;
        problem = std::string("its status cannot be read: ") + strerror(reason);
        return printer_status_io_error;
    }
    int status = usb ? bios_status_from_usb(raw) : bios_status_from_parallel(raw);
    if (status != printer_status_ready) problem = status_words(status);
    return status;
}

// Any other character device has no printer status to ask: it is ready when it can be opened.
static int device_status(const printer_destination& destination, run_state&, std::string& problem) {
    int fd = open_device(destination.where);
    if (fd < 0) {
        problem = cannot_open(errno);
        return printer_status_io_error;
    }
    close(fd);
    return printer_status_ready;
}

static int device_open(const printer_destination& destination, run_state& run, std::string& problem) {
    run.fd = open_device(destination.where);
    if (run.fd >= 0) return 0;
    int error = errno;
    problem = cannot_open(error);
    return -error;
}

// Ports, devices, files and FIFOs take the bytes as they come.
static int stream_write(run_state& run, const char* bytes, size_t count, std::string& problem) {
    int result = printer_write_all(run.fd, bytes, count);
    if (result != 0) problem = printer_failure_words(-result);
    return result;
}

static int stream_close(const printer_destination&, run_state& run, std::string& problem, std::string&) {
    int result = close(run.fd) == 0 ? 0 : -errno;
    run.fd = -1;
    if (result != 0) problem = strerror(-result);
    return result;
}

static void stream_abandon(run_state& run) {
    if (run.fd >= 0) close(run.fd);
    run.fd = -1;
}

// ---- Plain files and FIFOs -------------------------------------------------------------------

static void release_held_fifo(run_state& run) {
    if (run.held_fifo >= 0) close(run.held_fifo);
    run.held_fifo = -1;
}

// A file or FIFO is ready when it can be opened for writing, and a missing file when this user may
// create it in its folder; the check creates nothing. A FIFO without a reader cannot be opened. A
// FIFO found ready stays open for writing until the run that follows: closing it in between would
// give its reader an end of file, and a reader such as cat would be gone before the printout came.
static int file_status(const printer_destination& destination, run_state& run, std::string& problem) {
    const std::string& path = destination.where;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        int error = errno;
        if (error == ENOENT) {
            int folder = printer_folder_lets_create(path);
            if (folder == 0) return printer_status_ready;
            problem = printer_folder_problem(path, -folder);
        } else {
            problem = strerror(error);
        }
        return printer_status_io_error;
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        problem = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a file, a FIFO or a character device";
        return printer_status_io_error;
    }
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = S_ISFIFO(info.st_mode) && errno == ENXIO ? "a FIFO that nobody reads" : cannot_open(errno);
        return printer_status_io_error;
    }
    if (S_ISFIFO(info.st_mode)) {
        release_held_fifo(run);
        run.held_fifo = fd;
    } else {
        close(fd);
    }
    return printer_status_ready;
}

// The held FIFO when it is still the one at the path, else a new descriptor: the file appended to
// (a missing one created), or the FIFO; never a folder, a disk or a socket.
static int file_open(const printer_destination& destination, run_state& run, std::string& problem) {
    const std::string& path = destination.where;
    struct stat now, held;
    if (run.held_fifo >= 0 && stat(path.c_str(), &now) == 0 && fstat(run.held_fifo, &held) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
        run.fd = run.held_fifo;
        run.held_fifo = -1;
        return 0;
    }
    release_held_fifo(run);
    if (stat(path.c_str(), &now) == 0 && !S_ISREG(now.st_mode) && !S_ISFIFO(now.st_mode)) {
        problem = S_ISDIR(now.st_mode) ? "a folder, not a file" : "not a file, a FIFO or a character device";
        return S_ISDIR(now.st_mode) ? -EISDIR : -EINVAL;
    }
    run.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (run.fd >= 0) return 0;
    int error = errno;
    problem = error == ENXIO ? "a FIFO that nobody reads" : cannot_open(error);
    return -error;
}

// ---- CUPS queues and PDF files: the printout handed over at the end ------------------------------

static int spool_open(const printer_destination&, run_state& run, std::string&) {
    run.printout.clear();
    return 0;
}

static int spool_write(run_state& run, const char* bytes, size_t count, std::string&) {
    run.printout.append(bytes, count);
    return 0;
}

static void spool_abandon(run_state& run) {
    std::string().swap(run.printout);
    run.pdf.discard();
}

static int cups_status(const printer_destination& destination, run_state& run, std::string& problem) {
    int status = cups_queue_status(destination.where, run.cups_time, problem);
    if (status != printer_status_ready && destination.found) {
        std::string devices = "no printer found: no " + std::string(usb_printer_path) + " or " + parallel_printer_path;
        problem = problem == cups_no_default_problem ? devices + ", and " + problem
                                                     : devices + ", and the CUPS default destination: " + problem;
    }
    return status;
}

static int cups_close(const printer_destination& destination, run_state& run, std::string& problem, std::string&) {
    int result = cups_queue_print(destination.where, destination.kind == printer_kind::cups_raw, run.printout,
                                  run.cups_time, problem);
    std::string().swap(run.printout);
    return result;
}

static int pdf_status(const printer_destination& destination, run_state&, std::string& problem) {
    return pdf_file_ready(destination.where, problem) == 0 ? printer_status_ready : printer_status_io_error;
}

// A PDF file is replaced only by a whole rendering: written beside it, flushed and renamed into
// place at the end.
static int pdf_open(const printer_destination& destination, run_state& run, std::string& problem) {
    int ready = pdf_file_ready(destination.where, problem);
    if (ready != 0) return ready;
    int result = run.pdf.open(destination.where);
    if (result != 0) problem = strerror(-result);
    run.printout.clear();
    return result;
}

static int pdf_close(const printer_destination& destination, run_state& run, std::string& problem,
                     std::string& written) {
    int result = pdf_render(run.printout, run.pdf.descriptor(), problem);
    std::string().swap(run.printout);
    if (result != 0) {
        run.pdf.discard();
        return result;
    }
    result = run.pdf.commit();
    if (result != 0) {
        problem = strerror(-result);
        return result;
    }
    written = dos_real_path(destination.where);
    return 0;
}

// ---- No printer at all -----------------------------------------------------------------------

static int none_status(const printer_destination&, run_state&, std::string& problem) {
    problem = "no printer named";
    return printer_status_io_error;
}

static int none_open(const printer_destination&, run_state&, std::string& problem) {
    problem = "no printer named";
    return -ENODEV;
}

// ---- The table -------------------------------------------------------------------------------

struct destination_entry {
    printer_kind kind;
    int (*status)(const printer_destination&, run_state&, std::string& problem);
    int (*open)(const printer_destination&, run_state&, std::string& problem);
    int (*write)(run_state&, const char* bytes, size_t count, std::string& problem);
    int (*close)(const printer_destination&, run_state&, std::string& problem, std::string& written);
    void (*abandon)(run_state&);
};

static const destination_entry destination_table[] = {
    {printer_kind::none, none_status, none_open, spool_write, cups_close, spool_abandon},
    {printer_kind::port, port_status, device_open, stream_write, stream_close, stream_abandon},
    {printer_kind::device, device_status, device_open, stream_write, stream_close, stream_abandon},
    {printer_kind::file, file_status, file_open, stream_write, stream_close, stream_abandon},
    {printer_kind::pdf, pdf_status, pdf_open, spool_write, pdf_close, spool_abandon},
    {printer_kind::cups, cups_status, spool_open, spool_write, cups_close, spool_abandon},
    {printer_kind::cups_raw, cups_status, spool_open, spool_write, cups_close, spool_abandon},
};

static const destination_entry& entry_of(printer_kind kind) {
    for (const destination_entry& entry : destination_table)
        if (entry.kind == kind) return entry;
    return destination_table[0];
}

// ---- A job -----------------------------------------------------------------------------------

printer_job::printer_job(printer_destination destination) : destination_(std::move(destination)) {}

printer_job::~printer_job() {
    abandon();
    release_held_fifo(run_);
}

int printer_job::status() {
    problem_.clear();
    return entry_of(destination_.kind).status(destination_, run_, problem_);
}

int printer_job::open() {
    abandon();
    problem_.clear();
    file_written_.clear();
    run_.error = 0;
    int result = entry_of(destination_.kind).open(destination_, run_, problem_);
    release_held_fifo(run_);
    run_.open = result == 0;
    return result;
}

int printer_job::write(const char* bytes, size_t count) {
    if (!run_.open) return -EBADF;
    if (run_.error) return -run_.error;
    int result = entry_of(destination_.kind).write(run_, bytes, count, problem_);
    if (result != 0) run_.error = -result;
    return result;
}

int printer_job::close() {
    if (!run_.open) return -EBADF;
    if (run_.error) {
        int error = run_.error;
        abandon();
        return -error;
    }
    run_.open = false;
    return entry_of(destination_.kind).close(destination_, run_, problem_, file_written_);
}

// The file a destination writes into: a PDF file, or a plain file (or FIFO) appended to.
static std::string file_of(const printer_destination& destination) {
    bool file = destination.kind == printer_kind::pdf || destination.kind == printer_kind::file;
    return file ? destination.where : "";
}

std::string printer_job::file_path() const { return file_of(destination_); }

void printer_job::abandon() {
    if (run_.open) entry_of(destination_.kind).abandon(run_);
    run_.open = false;
}

// ---- The platform's printer services ---------------------------------------------------------

int printer_device_status() {
    // The new job is asked before the old one goes, so that a FIFO's reader always has a writer.
    auto job = std::make_unique<printer_job>(printer_destination_from_environment());
    int status = job->status();
    service_job = std::move(job);
    service_job_checked = true;
    return status;
}

int printer_device_open() {
    if (!service_job || !service_job_checked)
        service_job = std::make_unique<printer_job>(printer_destination_from_environment());
    service_job_checked = false;
    return service_job->open();
}

int printer_device_write(const char* bytes, size_t count) {
    return service_job ? service_job->write(bytes, count) : -EBADF;
}

int printer_device_close() {
    if (!service_job) return -EBADF;
    int result = service_job->close();
    service_file_written = service_job->file_written();
    service_job.reset();
    return result;
}

void printer_device_abandon() {
    if (service_job) service_job->abandon();
}

std::string printer_device_take_file_written() {
    std::string taken;
    taken.swap(service_file_written);
    return taken;
}

std::string printer_device_file_path() {
    if (service_job) return service_job->file_path();
    return file_of(printer_destination_from_environment());
}
