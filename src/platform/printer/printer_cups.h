// SPDX-License-Identifier: MIT
// CUPS queues as printers, through libcups loaded the first time one is used (the program links
// no CUPS library: where libcups is missing, a CUPS queue is a printer that is not ready).
#pragma once

#include <string>

// The problem of a default destination that the client configuration and the scheduler do not name.
constexpr const char* cups_no_default_problem = "no CUPS default destination";

// The time one print job may spend with the scheduler, its readiness check and the job itself
// together: a base, and more for each megabyte of the document the job sends. Each exchange is
// also under the printers' stall limit (printer_stall_limit_ms): a scheduler that sends or takes
// nothing for that long fails it at once.
constexpr long cups_job_limit_ms = 60000;
constexpr long cups_job_limit_per_megabyte_ms = 10000;
// The base limit in force: cups_job_limit_ms, or the whole seconds of KVPRIEST_CUPS_JOB_LIMIT
// when it holds a number from 1 to 3600 (the tests' slow schedulers need not wait a minute).
long cups_job_limit();

// What a print job has spent of its time with the scheduler.
struct cups_job_time {
    long allowed_ms = cups_job_limit();  // grows by the per-megabyte part once the document is known
    long spent_ms = 0;
};

// The status byte of a queue ("" is the default destination, "NAME/INSTANCE" an instance):
// printer_status_ready when it exists, is not stopped and accepts jobs; otherwise problem says
// what is wrong ("the queue is stopped", "the CUPS scheduler does not answer"). The exchange's
// time is taken from the job's.
int cups_queue_status(const std::string& queue, cups_job_time& time, std::string& problem);

// Sends one printout as one job: the raw bytes to a raw queue, or always with force_raw, and the
// PDF rendering as application/pdf to every other queue. 0 when the scheduler took the job, else
// a negative errno and the problem (-ETIMEDOUT when the job's time ran out).
int cups_queue_print(const std::string& queue, bool force_raw, const std::string& stream, cups_job_time& time,
                     std::string& problem);
