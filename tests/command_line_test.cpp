// SPDX-License-Identifier: MIT
// The shared option parser against a small table: long options and their unique beginnings,
// short letters alone and together, values in both spellings, operands and "--"; its usage
// errors; and the messages and statuses of answers and failed writes.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<option_entry> table = {
    {"help", 'h', false, 0},   {"version", 'V', false, 0}, {"class", 0, true, 0},
    {"columns", 'c', true, 0}, {"check", 0, false, 1},     {"document", 0, false, 0},
};

// The parse shown as one text: each option "name=value" (or "name"), then each operand "[x]".
std::string parsed_as(const std::vector<std::string>& arguments, std::string& problem) {
    parsed_command_line parsed;
    problem = parse_command_line(arguments, table, parsed);
    std::string shown;
    for (const given_option& option : parsed.options) {
        shown += (shown.empty() ? "" : " ") + std::string(table[option.entry].name);
        if (table[option.entry].takes_value) shown += "=" + option.value;
    }
    for (const std::string& operand : parsed.operands) shown += (shown.empty() ? "[" : " [") + operand + "]";
    return shown;
}

TEST(command_line, reads_options_values_and_operands) {
    struct {
        std::vector<std::string> arguments;
        std::string parsed;
    } cases[] = {
        {{}, ""},
        {{"--help"}, "help"},
        {{"-h", "-V"}, "help version"},
        {{"-hV"}, "help version"},
        {{"--he"}, "help"},
        {{"--doc", "--vers"}, "document version"},
        {{"--class", "Sand Caller"}, "class=Sand Caller"},
        {{"--class=Sand=Caller"}, "class=Sand=Caller"},
        {{"--class="}, "class="},
        {{"--cla", "--help"}, "class=--help"},  // a value is the next argument, whatever it is
        {{"--check"}, "check"},                 // an exact name beats the longer ones it begins
        {{"-c2"}, "columns=2"},
        {{"-c", "2"}, "columns=2"},
        {{"-hc", "1"}, "help columns=1"},
        {{"A.KVP", "--help", "B.KVP"}, "help [A.KVP] [B.KVP]"},
        {{"-"}, "[-]"},
        {{""}, "[]"},
        {{"--", "--help", "-h"}, "[--help] [-h]"},
        {{"--help", "--", "--"}, "help [--]"},
    };
    for (const auto& c : cases) {
        std::string problem;
        std::string parsed = parsed_as(c.arguments, problem);
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(problem, "") << shown;
        EXPECT_EQ(parsed, c.parsed) << shown;
    }
}

TEST(command_line, tells_why_a_command_line_is_wrong) {
    struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--helps"}, "unknown option '--helps'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hx"}, "unknown option '-x'"},
        {{"--c"}, "option '--c' is ambiguous (--class, --columns, --check)"},
        {{"--ch", "--c"}, "option '--c' is ambiguous (--class, --columns, --check)"},
        {{"--=x"}, "unknown option '--'"},
        {{"--class"}, "option '--class' needs a value"},
        {{"--help", "-c"}, "option '-c' needs a value"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--h=", "x"}, "option '--help' takes no value"},
    };
    for (const auto& c : cases) {
        std::string problem;
        parsed_as(c.arguments, problem);
        EXPECT_EQ(problem, c.problem) << c.arguments[0];
    }
}

// What a file descriptor received, read back from the start.
std::string written(int fd) {
    std::string text;
    char buffer[512];
    lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    return text;
}

TEST(command_line, answers_and_failures) {
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    ASSERT_TRUE(out && err);
    program_streams io = {"prog", fileno(out), fileno(err)};
    EXPECT_EQ(write_answer(io, "prog 1.0\n"), exit_done);
    EXPECT_EQ(usage_failure(io, "unknown option '-x'"), exit_usage);
    EXPECT_EQ(program_failure(io, "A.KVP", "No such file or directory"), exit_failed);
    EXPECT_EQ(program_failure(io, "", "no database"), exit_failed);
    EXPECT_EQ(written(fileno(out)), "prog 1.0\n");
    EXPECT_EQ(written(fileno(err)),
              "prog: unknown option '-x'\nTry 'prog --help'.\nprog: A.KVP: No such file or directory\nprog: no "
              "database\n");
    fclose(out);
    fclose(err);
}

TEST(command_line, a_failed_write_of_standard_output) {
    FILE* err = tmpfile();
    ASSERT_TRUE(err);
    int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    program_streams io = {"prog", full, fileno(err)};
    EXPECT_EQ(write_answer(io, "the help\n"), exit_failed);
    close(full);
    EXPECT_EQ(written(fileno(err)), "prog: write error: No space left on device\n");

    // A pipe whose reader went away: quietly, the status of a program the broken pipe ended.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    void (*before)(int) = signal(SIGPIPE, SIG_IGN);
    io.out = ends[1];
    EXPECT_EQ(write_answer(io, "the help\n"), exit_reader_gone);
    signal(SIGPIPE, before);
    close(ends[1]);
    EXPECT_EQ(written(fileno(err)), "prog: write error: No space left on device\n") << "nothing more";
    fclose(err);
}

}  // namespace
