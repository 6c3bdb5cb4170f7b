// SPDX-License-Identifier: MIT
// The kvpriest-index executable: the spell index from the command line. Everything it does lives
// in the core library (cli/index_command.h); it links no terminal backend.
#include "cli/index_command.h"
#include "platform/platform.h"
#include "version.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A reader that goes away (a pipe, a printer FIFO) is a failed write, reported as one; a
    // signal that ends the program leaves no half-written file behind.
    platform_start_without_terminal();
    return run_index_command(std::vector<std::string>(argv + 1, argv + argc), KVPRIEST_VERSION, 1, 2);
}
