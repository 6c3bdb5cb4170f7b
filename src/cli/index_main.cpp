// SPDX-License-Identifier: MIT
// The kvpriest-index executable: the spell index from the command line. Everything it does lives
// in the core library (cli/index_command.h); it links no terminal backend.
#include "cli/index_command.h"
#include "platform/command_line.h"
#include "platform/platform.h"
#include "version.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A reader that goes away is a failed write (a printer FIFO's is reported as one; standard
    // output's ends the program quietly, as the broken pipe would); a signal that ends the
    // program leaves no half-written file behind.
    platform_start_without_terminal();
    int status = run_index_command(std::vector<std::string>(argv + 1, argv + argc), KVPRIEST_VERSION, 1, 2);
    if (status == exit_reader_gone) end_as_reader_gone();
    return status;
}
