// CUPS queues as printers, through libcups loaded the first time one is used (the program links
// no CUPS library: where libcups is missing, a CUPS queue is a printer that is not ready).
#pragma once

#include <string>

// The status byte of a queue ("" is the default destination, "NAME/INSTANCE" an instance):
// 0x90 when it exists, is not stopped and accepts jobs.
int cups_queue_status(const std::string& queue);

// Sends one printout as one raw job. True when the scheduler took the job.
bool cups_queue_print(const std::string& queue, const std::string& stream);
