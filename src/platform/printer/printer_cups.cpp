// SPDX-License-Identifier: MIT
// CUPS queues as printers. libcups is loaded with dlopen() the first time a CUPS destination is
// used, and its functions taken with dlsym(): a program that never prints to CUPS never loads it
// (nor the two dozen libraries it pulls in). Its headers give the types and constants only.
//
// Every request goes over one connection of our own with the stall limit on it: the status is one
// Get-Printer-Attributes request, a printout one Print-Job request. (libcups' destination
// functions fall back on a connection of their own, without our limit, when the scheduler does
// not answer, so they are not used.) A queue is the one the scheduler has under that name; the
// default destination is the one libcups names (LPDEST, PRINTER, lpoptions, else the scheduler's).
//
// Each exchange runs in a child process of its own, which the program waits for only as long as
// the job's time allows (cups_job_time): a scheduler that trickles its answer a byte at a time
// never trips the stall limit, libcups reconnects with waits of its own, and a header without end
// keeps it busy joining fields; only a process can be ended at any moment, whatever it is doing.
// libcups is loaded in those children alone: the program itself never maps it (nor the libraries
// it pulls in), so that after a CUPS print it holds the memory it held before.
//
// A queue is raw when the scheduler has no driver for it (cupsd names the make and model of such
// a queue "Local Raw Printer"), or when it does not take application/pdf (its driver could not use
// the PDF rendering; the printer's own bytes are the best it can get). A raw queue gets the
// printout's bytes as they are; every other queue gets the PDF rendering.
#include "platform/printer/printer_cups.h"

#include "platform/platform.h"
#include "platform/printer/child_processes.h"
#include "platform/printer/printer_io.h"
#include "platform/printer/printer_pdf.h"

#include <cerrno>
#include <cstdlib>

static const long most_job_limit_seconds = 3600;

long cups_job_limit() {
    const char* setting = getenv("KVPRIEST_CUPS_JOB_LIMIT");
    if (!setting || !*setting) return cups_job_limit_ms;
    char* end = nullptr;
    long seconds = strtol(setting, &end, 10);
    if (*end || seconds < 1 || seconds > most_job_limit_seconds) return cups_job_limit_ms;
    return seconds * 1000;
}

#ifdef KVPRIEST_HAVE_CUPS_HEADERS

#include <csignal>
#include <cstring>
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const cups_library_name = "libcups.so.2";
// The Debian package that holds it: the package only suggests it, as printing alone needs it.
const char* const cups_library_package = "libcups2";
const char* const raw_queue_model = "Local Raw Printer";
const char* const job_name = "kvpriest spell index";

// The libcups functions used here, each under its own name.
// clang-format off
#define KVPRIEST_CUPS_FUNCTIONS(X) \
    X(cupsSetServer) \
    X(cupsServer) \
    X(ippPort) \
    X(cupsEncryption) \
    X(cupsUser) \
    X(httpConnect2) \
    X(httpSetTimeout) \
    X(httpClose) \
    X(httpAssembleURI) \
    X(cupsGetDefault2) \
    X(cupsDoRequest) \
    X(cupsDoIORequest) \
    X(ippNewRequest) \
    X(ippAddString) \
    X(ippAddStrings) \
    X(ippDelete) \
    X(ippGetStatusCode) \
    X(ippFindAttribute) \
    X(ippGetCount) \
    X(ippGetString) \
    X(ippGetInteger) \
    X(ippGetBoolean) \
    X(cupsLastErrorString)
// clang-format on

struct cups_library {
#define KVPRIEST_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    KVPRIEST_CUPS_FUNCTIONS(KVPRIEST_CUPS_POINTER)
#undef KVPRIEST_CUPS_POINTER
};

// libcups once loaded, or nullptr where it is missing (tried once; it stays loaded). Called only in
// the child process of an exchange.
const cups_library* cups() {
    static bool tried = false;
    static cups_library library;
    static bool complete = false;
    if (tried) return complete ? &library : nullptr;
    tried = true;
    void* handle = dlopen(cups_library_name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    complete = true;
#define KVPRIEST_CUPS_LOOKUP(name)                                            \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!library.name) complete = false;
    KVPRIEST_CUPS_FUNCTIONS(KVPRIEST_CUPS_LOOKUP)
#undef KVPRIEST_CUPS_LOOKUP
    return complete ? &library : nullptr;
}

std::string libcups_missing() {
    return "libcups cannot be loaded (" + std::string(cups_library_name) + "): install " + cups_library_package;
}

// A scheduler that takes or gives nothing for the stall limit fails the request.
int give_up(http_t*, void*) { return 0; }

// What Get-Printer-Attributes tells of a queue.
struct queue_facts {
    bool found = false;
    bool ready = false;  // not stopped, accepting jobs
    bool raw = false;
    std::string problem;  // why it is not ready
};

// A connection of our own to the scheduler (CUPS_SERVER, or the client configuration), with the
// stall limit on connecting, reading and writing, and the queue asked for on it.
struct cups_session {
    const cups_library* lib = cups();
    http_t* http = nullptr;
    std::string uri, resource;  // ipp://localhost/printers/NAME and its path
    std::string problem;        // why there is no queue to ask

    explicit cups_session(const std::string& queue) {
        if (!lib) {
            problem = libcups_missing();
            return;
        }
        lib->cupsSetServer(nullptr);  // the server as the environment and configuration name it now
        int limit = printer_stall_limit();
        http = lib->httpConnect2(lib->cupsServer(), lib->ippPort(), nullptr, AF_UNSPEC, lib->cupsEncryption(), 1, limit,
                                 nullptr);
        if (!http) {
            problem = "the CUPS scheduler " + std::string(lib->cupsServer()) + " does not answer";
            return;
        }
        lib->httpSetTimeout(http, limit / 1000.0, give_up, nullptr);
        std::string name = queue;
        if (name.empty()) {
            const char* chosen = lib->cupsGetDefault2(http);
            name = chosen ? chosen : "";
        }
        name = name.substr(0, name.find('/'));  // an lpoptions instance is the queue's own options
        if (name.empty()) {
            problem = cups_no_default_problem;
            return;
        }
        char assembled[1024];
        if (lib->httpAssembleURI(HTTP_URI_CODING_ALL, assembled, sizeof assembled, "ipp", nullptr, "localhost",
                                 lib->ippPort(), ("/printers/" + name).c_str()) != HTTP_URI_STATUS_OK) {
            problem = "no CUPS queue can be named \"" + name + "\"";
            return;
        }
        uri = assembled;
        resource = uri.substr(uri.find('/', strlen("ipp://")));
    }
    ~cups_session() {
        if (http) lib->httpClose(http);
    }
    cups_session(const cups_session&) = delete;
    cups_session& operator=(const cups_session&) = delete;

    // A request for this queue by this user.
    ipp_t* request(ipp_op_t operation) const {
        ipp_t* request = lib->ippNewRequest(operation);
        lib->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
        lib->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, lib->cupsUser());
        return request;
    }

    static bool succeeded(const cups_library* lib, ipp_t* response) {
        return response && lib->ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
    }

    queue_facts facts() const {
        queue_facts facts;
        if (!http || uri.empty()) {
            facts.problem = problem;
            return facts;
        }
        static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs", "printer-make-and-model",
                                             "document-format-supported"};
        ipp_t* asking = request(IPP_OP_GET_PRINTER_ATTRIBUTES);
        lib->ippAddStrings(asking, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                           sizeof wanted / sizeof wanted[0], nullptr, wanted);
        ipp_t* answer = lib->cupsDoRequest(http, asking, "/");  // frees the request
        if (!succeeded(lib, answer)) {
            if (answer && lib->ippGetStatusCode(answer) == IPP_STATUS_ERROR_NOT_FOUND) facts.problem = "no such queue";
            else if (!answer) facts.problem = "the CUPS scheduler does not answer";
            else facts.problem = "the CUPS scheduler says: " + std::string(lib->cupsLastErrorString());
            if (answer) lib->ippDelete(answer);
            return facts;
        }
        facts.found = true;
        ipp_attribute_t* state = lib->ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM);
        ipp_attribute_t* accepting = lib->ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        bool stopped = state && lib->ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
        bool takes_jobs = accepting && lib->ippGetBoolean(accepting, 0);
        facts.ready = !stopped && takes_jobs;
        if (stopped) facts.problem = "the queue is stopped";
        else if (!takes_jobs) facts.problem = "the queue does not accept jobs";
        ipp_attribute_t* model = lib->ippFindAttribute(answer, "printer-make-and-model", IPP_TAG_TEXT);
        const char* model_name = model ? lib->ippGetString(model, 0, nullptr) : nullptr;
        bool takes_pdf = false;
        ipp_attribute_t* formats = lib->ippFindAttribute(answer, "document-format-supported", IPP_TAG_MIMETYPE);
        for (int i = 0; formats && i < lib->ippGetCount(formats); ++i) {
            const char* format = lib->ippGetString(formats, i, nullptr);
            if (format && strcmp(format, CUPS_FORMAT_PDF) == 0) takes_pdf = true;
        }
        facts.raw = (model_name && strcmp(model_name, raw_queue_model) == 0) || !takes_pdf;
        lib->ippDelete(answer);
        return facts;
    }

    // One Print-Job of one document, read from a file (libcups sends it again where the
    // scheduler asks for authentication first).
    bool print(int document, const char* format, std::string& why) const {
        ipp_t* job = request(IPP_OP_PRINT_JOB);
        lib->ippAddString(job, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job_name);
        lib->ippAddString(job, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
        ipp_t* answer = lib->cupsDoIORequest(http, job, resource.c_str(), document, -1);  // frees the request
        bool ok = succeeded(lib, answer);
        if (!ok) why = "the CUPS scheduler did not take the job: " + std::string(lib->cupsLastErrorString());
        if (answer) lib->ippDelete(answer);
        return ok;
    }
};

// The document of a job, in a file of memory: the printout, or the PDF the filter makes of it.
// 0, or a negative errno and the problem.
int job_document(int fd, const std::string& stream, bool raw, std::string& problem) {
    int made = raw ? printer_write_all(fd, stream.data(), stream.size()) : pdf_render(stream, fd, problem);
    if (made == 0 && lseek(fd, 0, SEEK_SET) != 0) made = -errno;
    if (made != 0 && problem.empty()) problem = strerror(-made);
    return made;
}

// Runs one exchange with the scheduler in a child process, whose answer comes back through a
// pipe; the program waits for it while the job has time left, and takes the time it waited from
// the job's. 0 and the answer; -ETIMEDOUT when the job's time ran out (the child is killed);
// another negative errno when the child could not be started or gave no answer.
int exchange_in_child(cups_job_time& time, const std::function<std::string()>& exchange, std::string& answer) {
    answer.clear();
    if (time.spent_ms >= time.allowed_ms) return -ETIMEDOUT;
    long started = monotonic_clock_ms();
    long deadline = started + time.allowed_ms - time.spent_ms;
    int answer_pipe[2];
    if (pipe2(answer_pipe, O_CLOEXEC) != 0) return -errno;
    pid_t child = child_process_start();
    if (child == 0) {
        close(answer_pipe[0]);
        int status = 1;
        try {
            std::string text = exchange();
            status = descriptor_write_all(answer_pipe[1], text.data(), text.size()) == 0 ? 0 : 1;
        } catch (...) {}
        _exit(status);  // nothing of the program's own end runs in the child
    }
    close(answer_pipe[1]);
    if (child < 0) {
        close(answer_pipe[0]);
        return child;
    }
    int result = 0;
    for (;;) {
        long left = deadline - monotonic_clock_ms();
        if (left <= 0) {
            result = -ETIMEDOUT;
            break;
        }
        pollfd wait_for = {answer_pipe[0], POLLIN, 0};
        int ready = poll(&wait_for, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            result = -errno;
            break;
        }
        if (ready <= 0) continue;
        char buffer[4096];
        ssize_t got = read(answer_pipe[0], buffer, sizeof buffer);
        if (got > 0) answer.append(buffer, static_cast<size_t>(got));
        else if (got == 0) break;
        else if (errno != EINTR) {
            result = -errno;
            break;
        }
    }
    close(answer_pipe[0]);
    if (result != 0) kill(child, SIGKILL);
    int status = 0;
    int waited = child_process_wait(child, status);
    time.spent_ms += monotonic_clock_ms() - started;
    if (result == -ETIMEDOUT) time.spent_ms = time.allowed_ms;
    if (result == 0 && waited != 0) result = waited;
    if (result == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) result = -EIO;
    return result;
}

// Why an exchange in a child process gave no answer.
std::string exchange_problem(int result, const cups_job_time& time) {
    if (result == -ETIMEDOUT)
        return "the CUPS scheduler was not done within the job's " + std::to_string(time.allowed_ms / 1000) + " s";
    return "the exchange with the CUPS scheduler failed: " + std::string(strerror(-result));
}

// The facts of a queue, asked in a child process: "1" or "0" for found, ready and raw, then the
// problem.
queue_facts ask_queue(const std::string& queue, cups_job_time& time) {
    queue_facts facts;
    std::string answer;
    int result = exchange_in_child(
        time,
        [&queue] {
            queue_facts asked = cups_session(queue).facts();
            return std::string(asked.found ? "1" : "0") + (asked.ready ? "1" : "0") + (asked.raw ? "1" : "0") +
                   asked.problem;
        },
        answer);
    if (result != 0 || answer.size() < 3) {
        facts.problem = exchange_problem(result != 0 ? result : -EIO, time);
        return facts;
    }
    facts.found = answer[0] == '1';
    facts.ready = answer[1] == '1';
    facts.raw = answer[2] == '1';
    facts.problem = answer.substr(3);
    return facts;
}

}  // namespace

int cups_queue_status(const std::string& queue, cups_job_time& time, std::string& problem) {
    queue_facts facts = ask_queue(queue, time);
    problem = facts.ready ? "" : facts.problem;
    return facts.ready ? printer_status_ready : printer_status_io_error;
}

int cups_queue_print(const std::string& queue, bool force_raw, const std::string& stream, cups_job_time& time,
                     std::string& problem) {
    queue_facts facts = ask_queue(queue, time);
    if (!facts.ready) {
        problem = facts.problem;
        return -EIO;
    }
    bool raw = force_raw || facts.raw;
    int document = memfd_create("kvpriest-job", MFD_CLOEXEC);
    if (document < 0) {
        problem = strerror(errno);
        return -errno;
    }
    int made = job_document(document, stream, raw, problem);
    struct stat info;
    if (made == 0 && fstat(document, &info) == 0)
        time.allowed_ms += static_cast<long>(info.st_size * cups_job_limit_per_megabyte_ms / (1 << 20));
    if (made == 0) {
        // "1" when the scheduler took the job, else "0" and why not.
        std::string answer;
        int result = exchange_in_child(
            time,
            [&queue, document, raw] {
                std::string why;
                bool taken = cups_session(queue).print(document, raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF, why);
                return std::string(taken ? "1" : "0") + why;
            },
            answer);
        if (result != 0 || answer.empty()) {
            problem = exchange_problem(result != 0 ? result : -EIO, time);
            made = result == -ETIMEDOUT ? -ETIMEDOUT : -EIO;
        } else if (answer[0] != '1') {
            problem = answer.substr(1);
            made = -EIO;
        }
    }
    close(document);
    return made;
}

#else  // built without the CUPS headers: no CUPS queue is ever ready

static const char* const no_cups =
    "this kvpriest was built without printing to CUPS queues (configured with -DKVPRIEST_CUPS=OFF)";

int cups_queue_status(const std::string&, cups_job_time&, std::string& problem) {
    problem = no_cups;
    return printer_status_io_error;
}

int cups_queue_print(const std::string&, bool, const std::string&, cups_job_time&, std::string& problem) {
    problem = no_cups;
    return -EIO;
}

#endif
