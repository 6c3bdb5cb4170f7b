// SPDX-License-Identifier: MIT
// The command-line convention of the programs without a screen (kvpriest-index, kvpriest-pdf):
// one table of options read by one parser (long options and unique prefixes of them, -x short
// letters, --name=value or the next argument as a value, "--" ending the options, "-" an
// operand), and the messages and exit statuses every program gives: usage errors with a pointer
// to --help (2), other errors (1), answers on standard output that must get out, and a reader
// that went away (the program ends quietly, as the standard tools do). It depends on nothing but
// the C library, so that every program can take it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The exit statuses of the programs.
constexpr int exit_done = 0;
constexpr int exit_failed = 1;  // an error
constexpr int exit_usage = 2;   // a wrong command line
// What a program returns when the reader of its standard output went away (128 plus SIGPIPE, as
// the shell reports a program that the broken pipe ended); its main ends as that signal would.
constexpr int exit_reader_gone = 128 + 13;

// One option of a program's table.
struct option_entry {
    const char* name;  // the long name without its dashes: "format"
    char letter;       // the short letter (-h), or 0 for none
    bool takes_value;  // --name=VALUE, --name VALUE (-x VALUE, -xVALUE)
    int group;         // the program's own mark (which options exclude which); 0 where none
};

// An option as the command line gave it.
struct given_option {
    size_t entry;         // its position in the table
    std::string spelled;  // as the user wrote it: "--form", "-h"
    std::string value;    // its value; "" for an option without one
};

struct parsed_command_line {
    std::vector<given_option> options;  // in the order given
    std::vector<std::string> operands;  // the other arguments, in order ("-" among them)
};

// Reads the arguments (those after the program's name) against the table. "" when they fit it,
// else the reason for a usage error ("unknown option '--x'", "option '--c' is ambiguous ...",
// "option '--format' needs a value", "option '--lf' takes no value").
std::string parse_command_line(const std::vector<std::string>& arguments, const std::vector<option_entry>& table,
                               parsed_command_line& parsed);
// "--name" of a table entry.
std::string option_name(const option_entry& entry);

// A program's name and where its output and messages go.
struct program_streams {
    const char* program;  // "kvpriest-index"
    int out;              // standard output
    int err;              // standard error
};

// Writes every byte to a descriptor, carrying on after a short write or a signal; 0, or the errno
// value of the write that failed.
int write_every_byte(int fd, const char* bytes, size_t count);
// "PROG: REASON" and "Try 'PROG --help'." on standard error; exit_usage.
int usage_failure(const program_streams& io, const std::string& reason);
// "PROG: FILE: REASON" (or "PROG: REASON" without a file) on standard error; exit_failed.
int program_failure(const program_streams& io, const std::string& file, const std::string& reason);
// What a failed write to standard output (errno value) ends the program with: exit_reader_gone,
// quietly, where its reader went away; else "PROG: write error: REASON" and exit_failed.
int output_failure(const program_streams& io, int error);
// Writes an answer (the help or the version text) to standard output: exit_done when all of it
// got out, else as output_failure.
int write_answer(const program_streams& io, const std::string& text);
// Ends the program as the broken pipe of its standard output would have (the signal's default
// action, whatever the program had asked for it). For main, on exit_reader_gone.
[[noreturn]] void end_as_reader_gone();
