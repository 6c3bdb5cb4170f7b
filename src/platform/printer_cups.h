// CUPS queues as printers, through libcups loaded the first time one is used (the program links
// no CUPS library: where libcups is missing, a CUPS queue is a printer that is not ready).
#pragma once

#include <string>

// The problem of a default destination that the client configuration and the scheduler do not name.
constexpr const char* cups_no_default_problem = "no CUPS default destination";

// The status byte of a queue ("" is the default destination, "NAME/INSTANCE" an instance):
// printer_status_ready when it exists, is not stopped and accepts jobs; otherwise problem says
// what is wrong ("the queue is stopped", "the CUPS scheduler does not answer").
int cups_queue_status(const std::string& queue, std::string& problem);

// Sends one printout as one job: the raw bytes to a raw queue, or always with force_raw, and the
// PDF rendering as application/pdf to every other queue. 0 when the scheduler took the job, else
// a negative errno and the problem.
int cups_queue_print(const std::string& queue, bool force_raw, const std::string& stream, std::string& problem);
