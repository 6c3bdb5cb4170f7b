// SPDX-License-Identifier: MIT
// replacing_file_output and printer_output: the file's open and its commit or discard at the
// end, the printer's readiness and the delivery or abandon of its run.
#include "index/index_outputs.h"

#include "platform/platform.h"

#include <cerrno>

int replacing_file_output::open() {
    written_ = false;
    return file_.open(path_);
}

int replacing_file_output::finish(bool complete) {
    if (!complete) {
        file_.discard();
        return 0;
    }
    int result = file_.commit();
    written_ = result == 0;
    return result;
}

int printer_output::prepare() { return job_.status() == printer_status_ready ? 0 : -EIO; }

int printer_output::finish(bool complete) {
    if (complete) return job_.close();
    job_.abandon();
    return 0;
}
