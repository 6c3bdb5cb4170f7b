// SPDX-License-Identifier: MIT
// kvpriest-index: the spell index of a class, and the database check, from the command line,
// without any screen. The index is laid out by the same code as the full-screen program's To File
// and To Printer, so that both write the same bytes for the same class, options and destination.
#pragma once

#include "platform/command_line.h"

#include <string>
#include <vector>

// The exit statuses of kvpriest-index, those of every program without a screen; and
// exit_reader_gone, on which its main ends as the broken pipe would.
constexpr int index_exit_success = exit_done;
constexpr int index_exit_failure = exit_failed;  // an error, or a check that found a problem
constexpr int index_exit_usage = exit_usage;     // a wrong command line

// Runs kvpriest-index with its arguments (those after the program's name), writing what goes to
// standard output and standard error to the file descriptors given; version is the version it
// reports. Returns the exit status.
int run_index_command(const std::vector<std::string>& arguments, const std::string& version, int output_fd,
                      int error_fd);
