// SPDX-License-Identifier: MIT
// parse_command_line over a program's option table, and the messages and exit statuses of the
// programs without a screen.
#include "platform/command_line.h"
#include "platform/glyphs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Checks arguments against an option table, and turns failures into one message and an exit
// status. parse_command_line walks the arguments once, resolving long names through long_matches
// and short letters itself, and returns its first complaint as text for the caller to pass to
// usage_failure. Answers go out through write_every_byte, whose errno value output_failure sorts
// into a vanished reader or a reported error. Nothing here keeps state between calls, and only
// end_as_reader_gone ends the process.
std::string option_name(const option_entry& entry) { return std::string("--") + entry.name; }

// The entries a long name given stands for: the one of exactly that name, else every one it is
// the beginning of.
static std::vector<size_t> long_matches(const std::string& name, const std::vector<option_entry>& table) {
    std::vector<size_t> matches;
    for (size_t i = 0; i < table.size(); ++i) {
        // An exact name wins outright, dropping prefix matches already gathered: with "format" and
        // "form" in the table, "--form" means "form" and is not ambiguous.
        if (name == table[i].name) return {i};
        // Comparing zero characters would match every entry, so an empty name, as in "--=x", is
        // kept from matching.
        if (!name.empty() && std::strncmp(table[i].name, name.c_str(), name.size()) == 0) matches.push_back(i);
    }
    return matches;
}

std::string parse_command_line(const std::vector<std::string>& arguments, const std::vector<option_entry>& table,
                               parsed_command_line& parsed) {
    // Results of an earlier call are dropped; after an error, parsed still holds what was read
    // before it.
    parsed = parsed_command_line();
    bool operands_only = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The length test makes "-" and an empty argument operands, and guarantees that
        // argument[1] exists below.
        if (operands_only || argument.size() < 2 || argument[0] != '-') {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            operands_only = true;
            continue;
        }
        if (argument[1] == '-') {
            size_t equals = argument.find('=');
            // The first '=' splits: in "--form=a=b" it is at 6, so the name is the 4 characters
            // "form" and the value "a=b".
            std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            std::string written = "--" + name;
            std::vector<size_t> matches = long_matches(name, table);
            if (matches.empty()) return "unknown option '" + written + "'";
            if (matches.size() > 1) {
                std::string candidates;
                for (size_t match : matches) candidates += (candidates.empty() ? "" : ", ") + option_name(table[match]);
                return "option '" + written + "' is ambiguous (" + candidates + ")";
            }
            const option_entry& entry = table[matches[0]];
            given_option given{matches[0], written, ""};
            if (equals != std::string::npos) {
                if (!entry.takes_value) return "option '" + option_name(entry) + "' takes no value";
                given.value = argument.substr(equals + 1);
            } else if (entry.takes_value) {
                if (i + 1 >= arguments.size()) return "option '" + option_name(entry) + "' needs a value";
                // The next argument is taken whatever it looks like, even "--" or one starting
                // with a dash; the increment keeps it from being read again.
                given.value = arguments[++i];
            }
            parsed.options.push_back(given);
            continue;
        }
        // Short letters, one or more in one argument; a letter with a value takes the rest of
        // the argument, or the next one.
        for (size_t at = 1; at < argument.size(); ++at) {
            std::string written = std::string("-") + argument[at];
            size_t found = table.size();
            for (size_t e = 0; e < table.size(); ++e)
                if (table[e].letter != 0 && table[e].letter == argument[at]) found = e;
            if (found == table.size()) return "unknown option '" + written + "'";
            given_option given{found, written, ""};
            if (table[found].takes_value) {
                if (at + 1 < argument.size()) given.value = argument.substr(at + 1);
                else if (i + 1 < arguments.size()) given.value = arguments[++i];
                else return "option '" + written + "' needs a value";
                // The rest was the value, so the letter loop ends: "-ofile" gives 'o' the value
                // "file" if 'o' takes one.
                at = argument.size();
            }
            parsed.options.push_back(given);
        }
    }
    return "";
}

int write_every_byte(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t put = write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it counts as EIO instead of looping
        // forever. Earlier bytes may already be out.
        if (put <= 0) return put < 0 ? errno : EIO;
        bytes += put;
        count -= static_cast<size_t>(put);
    }
    return 0;
}

// A message on standard error, as one write where it fits.
static void write_message(const program_streams& io, const std::string& text) {
    // The text is an argument, not the format, so a '%' in a file name prints as itself.
    dprintf(io.err, "%.*s", static_cast<int>(text.size()), text.data());
}

int usage_failure(const program_streams& io, const std::string& reason) {
    // Only the reason passes through message_text, which turns control characters into '?'; the
    // line feeds must stay outside it.
    write_message(io, std::string(io.program) + ": " + message_text(reason) + "\nTry '" + io.program + " --help'.\n");
    return exit_usage;
}

int program_failure(const program_streams& io, const std::string& file, const std::string& reason) {
    write_message(io, std::string(io.program) + ": " + message_text((file.empty() ? "" : file + ": ") + reason) + "\n");
    return exit_failed;
}

int output_failure(const program_streams& io, int error) {
    // EPIPE is seen here only if SIGPIPE is ignored, blocked or handled; its default action would
    // have ended the program during the write.
    if (error == EPIPE) return exit_reader_gone;
    return program_failure(io, "", std::string("write error: ") + std::strerror(error ? error : EIO));
}

int write_answer(const program_streams& io, const std::string& text) {
    int error = write_every_byte(io.out, text.data(), text.size());
    return error == 0 ? exit_done : output_failure(io, error);
}

void end_as_reader_gone() {
    // The default action is restored before unblocking, since a pending SIGPIPE is delivered as
    // soon as it is unblocked.
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
    raise(SIGPIPE);
    // Reached only if the signal did not end the process; the status is then 141, without flushing
    // stdio buffers.
    _exit(exit_reader_gone);
}
