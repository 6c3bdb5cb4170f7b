// CUPS queues as printers, through libcups loaded the first time one is used (the program links
// no CUPS library: where libcups is missing, a CUPS queue is a printer that is not ready).
#pragma once

#include <string>

// The status byte of a queue ("" is the default destination, "NAME/INSTANCE" an instance):
// 0x90 when it exists, is not stopped and accepts jobs.
int cups_queue_status(const std::string& queue);

// Sends one printout as one job: the raw bytes to a raw queue, or always with force_raw, and the
// PDF rendering as application/pdf to every other queue. True when the scheduler took the job.
bool cups_queue_print(const std::string& queue, bool force_raw, const std::string& stream);
