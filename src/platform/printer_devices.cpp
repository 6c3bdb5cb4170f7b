// The printer devices: where printer bytes go (KVPRIEST_PRINTER: a printer device, a CUPS queue,
// or a plain file or FIFO), their status as a BIOS status byte, and the raw print stream.
#include "platform/printer_devices.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/lp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef KVPRIEST_HAVE_CUPS
#include <cups/cups.h>
#endif

// The kinds of place printer bytes can go.
enum printer_kind { printer_none, printer_parallel, printer_usb, printer_cups, printer_file };

struct printer_target {
    printer_kind kind = printer_none;
    std::string where;  // device or file path, or CUPS queue name (empty for the default queue)
};

static int print_fd = -1;          // the open device, file or FIFO during a run
static std::string cups_job_data;  // a CUPS run's bytes, sent as one raw job at the end
static bool print_failed;          // a write of this run failed
static printer_target run_target;  // where the running print goes

static bool exists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

static bool cups_default_exists() {
#ifdef KVPRIEST_HAVE_CUPS
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) return false;
    cupsFreeDests(1, dest);
    return true;
#else
    return false;
#endif
}

// Reads KVPRIEST_PRINTER, or looks for a printer where none is named.
static printer_target find_printer() {
    printer_target target;
    const char* setting = getenv("KVPRIEST_PRINTER");
    std::string named = setting ? setting : "";
    if (named.empty()) {
        if (exists("/dev/usb/lp0")) named = "/dev/usb/lp0";
        else if (exists("/dev/lp0")) named = "/dev/lp0";
        else if (cups_default_exists()) named = "cups:";
        else return target;
    }
    if (named.compare(0, 5, "cups:") == 0) {
        target.kind = printer_cups;
        target.where = named.substr(5);
        return target;
    }
    target.where = named;
    struct stat info;
    if (stat(named.c_str(), &info) == 0 && S_ISCHR(info.st_mode))
        target.kind = named.find("/usb/") != std::string::npos ? printer_usb : printer_parallel;
    else target.kind = printer_file;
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

// The status of a device through the line printer driver's status request.
static int device_status(const printer_target& target) {
    int fd = open(target.where.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0x08;
    int raw = 0;
    int asked = ioctl(fd, LPGETSTATUS, &raw);
    close(fd);
    if (asked != 0) return 0x08;
    return target.kind == printer_parallel ? bios_status_from_parallel(raw) : bios_status_from_usb(raw);
}

static int cups_status(const printer_target& target) {
#ifdef KVPRIEST_HAVE_CUPS
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, target.where.empty() ? nullptr : target.where.c_str(), nullptr);
    if (!dest) return 0x08;
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    bool ready = (!state || strcmp(state, "5") != 0) && (!accepting || strcmp(accepting, "true") == 0);
    cupsFreeDests(1, dest);
    return ready ? 0x90 : 0x08;
#else
    (void)target;
    return 0x08;
#endif
}

static int file_status(const printer_target& target) {
    // A FIFO with no reader, or a file that cannot be written, is a printer that is not ready.
    int fd = open(target.where.c_str(), O_WRONLY | O_NONBLOCK | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return 0x08;
    close(fd);
    return 0x90;
}

int printer_device_status() {
    printer_target target = find_printer();
    switch (target.kind) {
    case printer_parallel:
    case printer_usb: return device_status(target);
    case printer_cups: return cups_status(target);
    case printer_file: return file_status(target);
    default: return 0x08;  // no printer at all
    }
}

int printer_device_open() {
    run_target = find_printer();
    print_failed = false;
    cups_job_data.clear();
    switch (run_target.kind) {
    case printer_parallel:
    case printer_usb: print_fd = open(run_target.where.c_str(), O_WRONLY | O_CLOEXEC); return print_fd < 0 ? -1 : 0;
    case printer_file:
        print_fd = open(run_target.where.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        return print_fd < 0 ? -1 : 0;
    case printer_cups:
#ifdef KVPRIEST_HAVE_CUPS
        return 0;
#else
        return -1;
#endif
    default: return -1;
    }
}

int printer_device_write(const char* bytes, size_t count) {
    if (print_failed) return -1;
    if (run_target.kind == printer_cups) {
        cups_job_data.append(bytes, count);
        return 0;
    }
    while (count > 0) {
        ssize_t done = write(print_fd, bytes, count);
        if (done < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            print_failed = true;
            return -1;
        }
        bytes += done;
        count -= static_cast<size_t>(done);
    }
    return 0;
}

// Sends the collected bytes to the CUPS queue as one raw job.
static bool send_cups_job() {
#ifdef KVPRIEST_HAVE_CUPS
    std::string queue = run_target.where;
    if (queue.empty()) {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        if (!dest) return false;
        queue = dest->name;
        cupsFreeDests(1, dest);
    }
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), "kvpriest spell index", 0, nullptr);
    if (job <= 0) return false;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, "spell index", CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob(queue.c_str(), job);
        return false;
    }
    bool written = cups_job_data.empty() || cupsWriteRequestData(CUPS_HTTP_DEFAULT, cups_job_data.data(),
                                                                 cups_job_data.size()) == HTTP_STATUS_CONTINUE;
    bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) == IPP_STATUS_OK;
    if (!written || !finished) {
        cupsCancelJob(queue.c_str(), job);
        return false;
    }
    return true;
#else
    return false;
#endif
}

int printer_device_close() {
    bool ok = !print_failed;
    if (run_target.kind == printer_cups) {
        ok = ok && send_cups_job();
        cups_job_data.clear();
        cups_job_data.shrink_to_fit();
    } else if (print_fd >= 0) {
        if (close(print_fd) != 0) ok = false;
        print_fd = -1;
    }
    return ok ? 0 : -1;
}
