// SPDX-License-Identifier: MIT
// The spell index measured from outside: build/bin/kvpriest-index and its peers, every one a
// program of its own started the same way (posix_spawn from this harness, standard input from
// /dev/null, standard output to a fresh file, standard error to a file that must stay empty),
// timed from the spawn to the end of its wait.
//
//   peers: over a generated database, kvpriest-index --output FILE (which writes its file to the
//     disk before it takes its name) against the single-pass C loop (bench/single_pass_peer.c)
//     whose file this harness then syncs itself (fsync, as sync FILE does, without a process
//     start of its own); kvpriest-index > FILE against plain cat copying the database and
//     against mawk applying the same rule; for reference, against the C loop and against dd
//     copying through read and write (cat copies in the kernel: copy_file_range). Each output
//     is checked byte for byte: every ASCII index (the C loop's and mawk's too) equals
//     kvpriest-index's, the copies of cat and dd the database.
//   document: the four layouts (ASCII Text and Document, in one and in two columns) > FILE, each
//     Document layout against ASCII Text in as many columns, at each size asked for, on the
//     benchmark's own database and on one whose entries vary as hand-made ones do.
//   exports: each of --format html, markdown, csv and json > FILE against the ASCII Text form
//     > FILE, on both databases at the size asked for (about 100 MB by default).
//
// Both databases come from the generator below (deterministic: a fixed seed), and
// kvpriest-index --check must find no problems in them. Each round runs every command once, in
// an order of its own (a seeded shuffle); one untimed round comes first. Each command's time is
// the median over the rounds; a figure is the median of the ratios within each round, printed
// with their range and quartiles, and marked met or MISSED against its target. A run that fails
// (an exit status other than 0, anything on standard error, an empty or wrong output) ends the
// benchmark with a message and no figure.
//
// Usage: kvpriest_index_bench [--build DIR] [--rounds N] [--lines N] [--document-lines N,N...]
//                             [--export-lines N] [--kinds plain,varied] [--only peers|document|exports]
//        kvpriest_index_bench --generate plain|varied LINES FILE
//   DIR   the build folder: DIR/bin/kvpriest-index and DIR/kvpriest_single_pass_peer (default:
//         the folder this benchmark is in)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

static const char class_name[] = "Bench Caller";
static const char sphere_code[] = "Ef";  // major Earth, minor Fire
static const int default_rounds = 21;
static const long default_lines = 1000000;
static const long least_lines = 100;
static const size_t compare_chunk = 1 << 20;
static const size_t generator_chunk = 1 << 20;

// Targets: at most this ratio.
static const double durable_target = 1.0;    // --output against the single-pass loop, both synced
static const double cat_target = 1.3;        // > FILE against cat
static const double mawk_target = 0.25;      // > FILE against mawk
static const double document_target = 1.1;              // Document against ASCII Text, one column
static const double document_two_columns_target = 1.2;  // the same in two columns
static const double export_target = 1.3;                // html, markdown and csv against ASCII Text
static const double json_target = 2.0;                  // json (about three times the bytes) against it
static const long default_export_lines = 1750000;       // about 100 MB of the benchmark's own database

static std::string work_dir;               // removed on every exit
static volatile sig_atomic_t interrupted;  // Ctrl-C or a TERM: the benchmark ends at the next step

[[noreturn]] static void fail(const std::string& why) {
    fprintf(stderr, "kvpriest_index_bench: FAILED: %s\n", why.c_str());
    if (!work_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(work_dir, ignored);
    }
    exit(1);
}

static void on_interrupt(int) { interrupted = 1; }

// Ends the benchmark, its files removed, once it has been interrupted.
static void stop_if_interrupted() {
    if (interrupted) fail("interrupted");
}

// ---- The generated databases ---------------------------------------------------------------

enum class database_kind { plain, varied };

static const char* kind_name(database_kind kind) { return kind == database_kind::plain ? "plain" : "varied"; }

static const char* kind_description(database_kind kind) {
    return kind == database_kind::plain ? "the benchmark's own database" : "entries varied as by hand";
}

static const int level_count = 7;
static const char sphere_letters[] = "AEFWC";
static const int underline_every = 20;               // plain: an underline line in 20
static const int reversible_every = 5;               // plain: "(R)" on every fifth spell
static const unsigned varied_underline_percent = 8;  // varied: the share of underline lines
static const int varied_reversible_in = 3;           // varied: "(R)" on one spell in three
static const int varied_padded_in = 20;              // varied: one line in twenty padded with blanks
static const int padded_least = 60, padded_most = 250;
static const size_t name_room = 30;      // a name from column 4 ends by column 33
static const size_t sphere_column = 36;  // 0-based: the sphere field is columns 37 to 47
static const size_t sphere_field = 11;
static const size_t free_text_most = 20;  // characters behind column 47

// Writes the database in chunks as it grows.
struct database_writer {
    FILE* file;
    std::string pending;
    void line(const std::string& text) {
        pending += text;
        pending += "\r\n";
        if (pending.size() >= generator_chunk) flush();
    }
    void flush() {
        stop_if_interrupted();
        if (!pending.empty() && fwrite(pending.data(), 1, pending.size(), file) != pending.size())
            fail("cannot write the generated database");
        pending.clear();
    }
};

// The benchmark's own database: seven Level lines, each followed by an empty line; spell lines
// "__ " and a name padded to column 36, three sphere letters apart in columns 37 to 47, "(R)" on
// every fifth spell and a range; an underline line of 40 characters in twenty.
static void generate_plain(long lines, database_writer& out) {
    std::mt19937 random(7);
    const char* ranges[] = {"self", "touch", "10 yd", "30 yd", "sight", "1 mile"};
    long per_level = std::max(2L, lines / level_count);
    int level = 0;
    char text[128];
    for (long i = 0; i < lines; ++i) {
        if (i % per_level == 0 && level < level_count) {
            out.line("Level " + std::to_string(++level));
        } else if (i % per_level == 1 && i < per_level * level_count) {
            out.line("");
        } else if (i % underline_every == underline_every - 1) {
            out.line(std::string(40, '_') + std::string(7, ' '));
        } else {
            std::string spheres;
            for (int k = 0; k < 3; ++k) {
                if (k) spheres += ' ';
                spheres += sphere_letters[random() % 5];
            }
            snprintf(text, sizeof text, "__ %-31s  %-11s%s %s", ("Generated Spell " + std::to_string(i)).c_str(),
                     spheres.c_str(), i % reversible_every == 0 ? "(R)" : "   ", ranges[random() % 6]);
            out.line(text);
        }
    }
}

// A name of one to four words that ends by column 33.
static std::string varied_name(std::mt19937& random) {
    static const char* words[] = {
        "Anvil",         "of",     "Shale", "Reed",        "Ward",   "Greater", "Obsidian",  "Needle", "Drift",
        "Coral",         "Harrow", "Dune",  "Bellows",     "Willow", "Ember",   "Orchard",   "Jade",   "Quiver",
        "Wicker",        "Hinge",  "Mire",  "Peat",        "Flint",  "Compass", "Whisper",   "the",    "Zephyr",
        "Nettle",        "Cairn",  "Iron",  "Cadence",     "Kelp",   "Kettle",  "Lantern's", "Umber",  "Lesser",
        "Hollow-Vessel", "Loam",   "Brine", "Ashen-Anvil", "Pumice", "Wheel"};
    const size_t count = sizeof words / sizeof words[0];
    int wanted = 1 + static_cast<int>(random() % 4);
    std::string name;
    for (int k = 0; k < wanted; ++k) {
        std::string word = words[random() % count];
        if (name.size() + (name.empty() ? 0 : 1) + word.size() > name_room) break;
        if (!name.empty()) name += ' ';
        name += word;
    }
    return name;
}

// One to four sphere letters, each once, apart by blanks, "/", "," or nothing.
static std::string varied_spheres(std::mt19937& random) {
    static const char* separators[] = {" ", "/", ",", ""};
    std::string letters = sphere_letters;
    for (size_t i = letters.size() - 1; i > 0; --i) std::swap(letters[i], letters[random() % (i + 1)]);
    static const int weights[] = {4, 3, 2, 1};  // one letter most often
    int pick = static_cast<int>(random() % 10), count = 1;
    for (int w = 0; pick >= weights[w]; pick -= weights[w++]) ++count;
    const char* separator = separators[random() % 4];
    std::string field;
    for (int k = 0; k < count; ++k) {
        if (k) field += separator;
        field += letters[k];
    }
    return field;
}

// The database as hand-made ones vary: prefixes "__ ", "** ", "1. " or "-- "; names of one to
// four words; one to four sphere letters with blanks, "/", "," or nothing between them; "(R)" on
// about a third of the spells; 0 to 20 characters behind column 47 (a spell without any ends at
// its last sphere letter); one line in twenty padded with blanks to 60-250 characters; 8 %
// underline lines of 35 to 40 underscores; seven Level lines, an empty line before and after each.
static void generate_varied(long lines, database_writer& out) {
    std::mt19937 random(22);
    static const char* prefixes[] = {"__ ", "__ ", "__ ", "__ ", "__ ", "** ", "1. ", "-- "};
    static const char* ranges[] = {"self",         "touch",         "10 yd",  "30 yd",
                                   "sight",        "1 mile",        "60 ft",  "10 yd/level",
                                   "one creature", "120 yd radius", "caster", "the caster's hut"};
    long per_level = std::max(3L, lines / level_count);
    int level = 0;
    for (long i = 0; i < lines; ++i) {
        long at = i % per_level;
        bool headings_left = level < level_count;
        std::string text;
        if (headings_left && at == per_level - 1 && i > 0) {
            text = "";  // the empty line before the next heading
        } else if (headings_left && at == 0) {
            text = "Level " + std::to_string(++level);
        } else if (at == 1 && i < per_level * level_count) {
            text = "";
        } else if (random() % 100 < varied_underline_percent) {
            text = std::string(35 + random() % 6, '_');
        } else {
            text = prefixes[random() % 8] + varied_name(random);
            text.resize(sphere_column, ' ');
            text += varied_spheres(random);
            bool reversible = random() % varied_reversible_in == 0;
            const char* range = random() % 4 == 0 ? "" : ranges[random() % 12];
            if (reversible || *range) {
                text.resize(sphere_column + sphere_field, ' ');
                text += reversible ? "(R)" : "   ";
                if (*range) text += std::string(" ") + range;
                if (text.size() > sphere_column + sphere_field + free_text_most) fail("a free text too long");
            }
        }
        if (!text.empty() && random() % varied_padded_in == 0)
            text.resize(padded_least + random() % (padded_most - padded_least + 1), ' ');
        out.line(text);
    }
}

static void generate(database_kind kind, long lines, const std::string& path) {
    database_writer out = {fopen(path.c_str(), "wb"), std::string()};
    if (!out.file) fail("cannot create " + path + ": " + strerror(errno));
    if (kind == database_kind::plain) generate_plain(lines, out);
    else generate_varied(lines, out);
    out.flush();
    if (fclose(out.file) != 0) fail("cannot write " + path);
}

// ---- Running the programs ------------------------------------------------------------------

// Where a program's output goes.
enum class output_mode {
    standard_output,         // its standard output is the file
    standard_output_synced,  // the same, and the harness syncs the file once it has ended (timed)
    own_file,                // it writes the file itself (--output); its standard output is /dev/null
};

// One program run as the benchmark times it.
struct command {
    std::string name;               // how the figures name it
    std::vector<std::string> argv;  // a program on PATH, or a path
    std::string output;             // the file it writes
    output_mode mode;
    std::string expected;  // a file its output must equal byte for byte; "" for none
};

struct timing {
    double seconds = 0;         // from the spawn to the end of the wait (and of the sync)
    double user_seconds = 0;    // the program's own CPU time
    double system_seconds = 0;  // the kernel's for it
};

// The environment of every program: the same for all, no user files.
static std::vector<std::string> environment_strings() {
    const char* path = getenv("PATH");
    return {std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "HOME=" + work_dir, "KVPRIEST_HOME=" + work_dir,
            "LC_ALL=C"};
}

static std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(&s[0]);
    pointers.push_back(nullptr);
    return pointers;
}

static std::string stderr_path() { return work_dir + "/stderr.txt"; }

static std::string file_text(const std::string& path, size_t most) {
    std::string text(most, '\0');
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return "";
    text.resize(fread(&text[0], 1, most, file));
    fclose(file);
    return text;
}

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts the program, waits for it and checks that it succeeded: status 0, nothing on standard
// error, an output that is not empty.
static timing run_command(const command& c) {
    stop_if_interrupted();
    if (unlink(c.output.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + c.output);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, c.mode == output_mode::own_file ? "/dev/null" : c.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> arguments = c.argv, environment = environment_strings();
    std::vector<char*> argv = pointers_to(arguments), envp = pointers_to(environment);
    timing t;
    pid_t pid;
    auto start = std::chrono::steady_clock::now();
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) fail(c.name + ": cannot start " + c.argv[0] + ": " + strerror(error));
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) fail(c.name + ": wait4: " + strerror(errno));
        if (interrupted) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            stop_if_interrupted();
        }
    }
    if (c.mode == output_mode::standard_output_synced) {
        int fd = open(c.output.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) fail(c.name + ": cannot sync " + c.output + ": " + strerror(errno));
        close(fd);
    }
    t.seconds = seconds_since(start);
    t.user_seconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    t.system_seconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    std::string errors = file_text(stderr_path(), 2000);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(c.name + ": " +
             (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "killed by signal " + std::to_string(WTERMSIG(status))) +
             (errors.empty() ? "" : ": " + errors));
    if (!errors.empty()) fail(c.name + " wrote to standard error: " + errors);
    std::error_code size_error;
    if (fs::file_size(c.output, size_error) == 0 || size_error) fail(c.name + ": no output in " + c.output);
    return t;
}

// Fails unless the two files hold the same bytes.
static void check_same(const std::string& path, const std::string& expected, const std::string& what) {
    FILE* a = fopen(path.c_str(), "rb");
    FILE* b = fopen(expected.c_str(), "rb");
    if (!a || !b) fail(what + ": cannot read " + (a ? expected : path));
    std::vector<char> x(compare_chunk), y(compare_chunk);
    long offset = 0;
    for (;;) {
        stop_if_interrupted();
        size_t got_a = fread(x.data(), 1, x.size(), a), got_b = fread(y.data(), 1, y.size(), b);
        size_t same = 0;
        while (same < got_a && same < got_b && x[same] == y[same]) ++same;
        if (same < got_a || same < got_b || got_a != got_b) {
            fclose(a);
            fclose(b);
            fail(what + ": its bytes differ from " + expected + " from byte " + std::to_string(offset + same));
        }
        if (got_a == 0) break;
        offset += static_cast<long>(got_a);
    }
    fclose(a);
    fclose(b);
}

static void run_and_check(const command& c, timing* t) {
    timing measured = run_command(c);
    if (!c.expected.empty()) check_same(c.output, c.expected, c.name);
    if (t) *t = measured;
}

// One untimed round, then the rounds, each in an order of its own. The timings by command name.
static std::map<std::string, std::vector<timing>> run_rounds(const std::vector<command>& commands, int rounds) {
    for (const command& c : commands) run_and_check(c, nullptr);
    std::map<std::string, std::vector<timing>> timings;
    std::vector<size_t> order(commands.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int round = 0; round < rounds; ++round) {
        std::mt19937 shuffle_random(static_cast<unsigned>(round) + 1);
        std::shuffle(order.begin(), order.end(), shuffle_random);
        for (size_t i : order) {
            timing t;
            run_and_check(commands[i], &t);
            timings[commands[i].name].push_back(t);
        }
    }
    return timings;
}

// ---- The figures ---------------------------------------------------------------------------

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value below which this share of the sorted values lies (nearest rank).
static double quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

static std::vector<double> seconds_of(const std::vector<timing>& timings, double timing::*field = &timing::seconds) {
    std::vector<double> values;
    for (const timing& t : timings) values.push_back(t.*field);
    return values;
}

static std::string milliseconds(double seconds) {
    char text[32];
    snprintf(text, sizeof text, seconds < 1 ? "%.1f ms" : "%.0f ms", seconds * 1000);
    return text;
}

static std::string ratio_text(double ratio) {
    char text[32];
    snprintf(text, sizeof text, "%.2fx", ratio);
    return text;
}

// A target as written: one decimal where it has no second ("1.0x", "1.3x", "0.25x").
static std::string target_text(double target) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", target);
    std::string shown = text;
    if (shown.back() == '0') shown.pop_back();
    return shown + "x";
}

static std::string with_commas(long number) {
    std::string digits = std::to_string(number), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

static std::string megabytes(const std::string& path) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", static_cast<double>(fs::file_size(path)) / 1e6);
    return text;
}

// A table row: the measure, the two medians (the program measured, its peer), the median of the ratios within each
// round with their range and quartiles, and the target (0: a figure for reference). The ratio within a round compares
// runs close in time, so that a slow stretch of the machine shows in both.
static void print_row(const std::string& measure, const std::vector<timing>& own, const std::vector<timing>& peer,
                      const std::string& peer_name, double target) {
    std::vector<double> ratios;
    for (size_t i = 0; i < own.size(); ++i) ratios.push_back(own[i].seconds / peer[i].seconds);
    // The verdict goes by the figure as printed: 1.004 is shown as 1.00x and meets 1.0x.
    double ratio = std::round(median(ratios) * 100) / 100;
    std::string verdict =
        target > 0 ? "at most " + target_text(target) + ": " + (ratio <= target ? "met" : "MISSED") : "(for reference)";
    printf("| %s | %s | %s (%s) | %s (%s to %s; %s to %s) | %s |\n", measure.c_str(),
           milliseconds(median(seconds_of(own))).c_str(), milliseconds(median(seconds_of(peer))).c_str(),
           peer_name.c_str(), ratio_text(ratio).c_str(),
           ratio_text(*std::min_element(ratios.begin(), ratios.end())).c_str(),
           ratio_text(*std::max_element(ratios.begin(), ratios.end())).c_str(),
           ratio_text(quantile(ratios, 0.25)).c_str(), ratio_text(quantile(ratios, 0.75)).c_str(), verdict.c_str());
}

static void print_cpu(const std::map<std::string, std::vector<timing>>& timings) {
    printf("medians of each command: wall clock, and the CPU time of the program and of the kernel for it\n");
    for (const auto& entry : timings)
        printf("  %-34s %10s wall %10s user %10s system\n", entry.first.c_str(),
               milliseconds(median(seconds_of(entry.second))).c_str(),
               milliseconds(median(seconds_of(entry.second, &timing::user_seconds))).c_str(),
               milliseconds(median(seconds_of(entry.second, &timing::system_seconds))).c_str());
}

// ---- The parts -----------------------------------------------------------------------------

struct programs {
    std::string index;  // kvpriest-index
    std::string peer;   // the single-pass C loop
};

static std::vector<std::string> index_argv(const programs& p, const std::string& database,
                                           const std::vector<std::string>& more) {
    std::vector<std::string> argv = {p.index, "--database", database, "--class", class_name, "--spheres", sphere_code};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// mawk with the index's rule for the class: the title, then each Level line and an empty line
// behind it, then every entry of more than one character whose column 35 holds "_" or whose
// columns 37 to 47 hold a letter of the class (minor ones under the first three Level lines).
static std::string mawk_program() {
    std::string test;
    for (const char* letter = sphere_code; *letter; ++letter) {
        bool minor = *letter >= 'a' && *letter <= 'z';
        std::string upper(1, minor ? static_cast<char>(*letter - 'a' + 'A') : *letter);
        if (!test.empty()) test += " || ";
        test += minor ? "(n <= 3 && index(f, \"" + upper + "\"))" : "index(f, \"" + upper + "\")";
    }
    return std::string("BEGIN { RS = \"\\r\\n\"; ORS = \"\\r\\n\"; print \"") + class_name +
           " Spells\"; print \"\"; print \"\"; print \"\"; print \"\"; n = 0 }\n"
           "/Level/ { print; print \"\"; n++; next }\n"
           "length($0) < 2 { next }\n"
           "substr($0, 35, 1) == \"_\" { print; next }\n"
           "{ f = substr($0, 37, 11); if (" +
           test + ") print }\n";
}

// The generated database, which kvpriest-index --check must find correct.
static std::string prepared_database(const programs& p, database_kind kind, long lines) {
    std::string path = work_dir + "/KVSPELLS-" + kind_name(kind) + "-" + std::to_string(lines) + ".TXT";
    generate(kind, lines, path);
    command check = {"kvpriest-index --check",
                     {p.index, "--check", "--database", path},
                     work_dir + "/check.txt",
                     output_mode::standard_output,
                     ""};
    run_command(check);
    std::string report = file_text(check.output, 4000);
    if (report != path + ": no problems found\n")
        fail("kvpriest-index --check finds problems in the " + std::string(kind_name(kind)) + " database:\n" + report);
    return path;
}

// The index as kvpriest-index writes it to standard output, untimed: what the others must equal.
static std::string reference_index(const programs& p, const std::string& database, const std::string& name,
                                   const std::vector<std::string>& layout) {
    command reference = {"reference " + name, index_argv(p, database, layout), work_dir + "/reference-" + name + ".txt",
                         output_mode::standard_output, ""};
    run_command(reference);
    return reference.output;
}

static void print_table_head() {
    printf("| Measure | Time | Peer | Ratio (over the rounds: range; quartiles) | Target |\n");
    printf("|---|---|---|---|---|\n");
}

static void measure_peers(const programs& p, database_kind kind, long lines, int rounds) {
    std::string database = prepared_database(p, kind, lines);
    std::string ascii = reference_index(p, database, "ascii", {});
    std::string out = work_dir + "/out-";
    std::vector<command> commands = {
        {"kvpriest-index --output FILE", index_argv(p, database, {"--output", out + "1.txt"}), out + "1.txt",
         output_mode::own_file, ascii},
        {"single-pass loop > FILE, synced",
         {p.peer, class_name, sphere_code, database},
         out + "2.txt",
         output_mode::standard_output_synced,
         ascii},
        {"cat > FILE, synced", {"cat", database}, out + "3.txt", output_mode::standard_output_synced, database},
        {"kvpriest-index > FILE", index_argv(p, database, {}), out + "4.txt", output_mode::standard_output, ascii},
        {"single-pass loop > FILE",
         {p.peer, class_name, sphere_code, database},
         out + "5.txt",
         output_mode::standard_output,
         ascii},
        {"cat > FILE", {"cat", database}, out + "6.txt", output_mode::standard_output, database},
        {"dd bs=1M > FILE",
         {"dd", "if=" + database, "bs=1M", "status=none"},
         out + "8.txt",
         output_mode::standard_output,
         database},
        {"mawk > FILE", {"mawk", mawk_program(), database}, out + "7.txt", output_mode::standard_output, ascii},
    };
    std::map<std::string, std::vector<timing>> t = run_rounds(commands, rounds);
    printf("\npeers, %s (%s): %s lines, %s; the index %s; medians of %d rounds\n", kind_name(kind),
           kind_description(kind), with_commas(lines).c_str(), megabytes(database).c_str(), megabytes(ascii).c_str(),
           rounds);
    print_table_head();
    print_row("`> FILE` against `cat` copying the database", t["kvpriest-index > FILE"], t["cat > FILE"], "`cat`",
              cat_target);
    print_row("`--output FILE` (synced) against the single-pass C loop, synced", t["kvpriest-index --output FILE"],
              t["single-pass loop > FILE, synced"], "C loop", durable_target);
    print_row("`> FILE` against mawk applying the same rule", t["kvpriest-index > FILE"], t["mawk > FILE"], "mawk",
              mawk_target);
    print_row("`--output FILE` (synced) against `cat`, synced", t["kvpriest-index --output FILE"],
              t["cat > FILE, synced"], "`cat`", 0);
    print_row("`> FILE` against the single-pass C loop", t["kvpriest-index > FILE"], t["single-pass loop > FILE"],
              "C loop", 0);
    print_row("`> FILE` against a copy through read and write (`dd bs=1M`)", t["kvpriest-index > FILE"],
              t["dd bs=1M > FILE"], "`dd`", 0);
    print_row("the single-pass C loop itself, `> FILE`, against `cat`", t["single-pass loop > FILE"], t["cat > FILE"],
              "`cat`", 0);
    print_cpu(t);
    for (const command& c : commands) unlink(c.output.c_str());
    unlink(ascii.c_str());
    unlink(database.c_str());
}

// The four layouts, each checked against its reference: Document against ASCII Text in one
// column and in two; two columns against one for reference.
static void measure_document(const programs& p, database_kind kind, long lines, int rounds) {
    std::string database = prepared_database(p, kind, lines);
    std::string ascii = reference_index(p, database, "ascii", {});
    // The ASCII index of this database is the single-pass loop's too: both read it alike.
    run_and_check({"single-pass loop",
                   {p.peer, class_name, sphere_code, database},
                   work_dir + "/peer.txt",
                   output_mode::standard_output,
                   ascii},
                  nullptr);
    unlink((work_dir + "/peer.txt").c_str());
    struct layout {
        const char* name;
        const char* file;
        std::vector<std::string> options;
    };
    const layout layouts[] = {{"ASCII Text > FILE", "ascii", {}},
                              {"ASCII Text, two columns > FILE", "ascii2", {"--columns", "2"}},
                              {"Document > FILE", "document", {"--document"}},
                              {"Document, two columns > FILE", "document2", {"--document", "--columns", "2"}}};
    std::vector<command> commands;
    std::vector<std::string> references;
    for (const layout& l : layouts) {
        std::string reference = l.options.empty() ? ascii : reference_index(p, database, l.file, l.options);
        if (!l.options.empty()) references.push_back(reference);
        commands.push_back({l.name, index_argv(p, database, l.options), work_dir + "/out-" + l.file + ".txt",
                            output_mode::standard_output, reference});
    }
    std::map<std::string, std::vector<timing>> t = run_rounds(commands, rounds);
    printf("\nlayouts, %s (%s): %s lines, %s; ASCII Text %s, Document %s; medians of %d rounds\n", kind_name(kind),
           kind_description(kind), with_commas(lines).c_str(), megabytes(database).c_str(), megabytes(ascii).c_str(),
           megabytes(references[1]).c_str(), rounds);
    print_table_head();
    std::string about = with_commas(lines) + " lines, " + kind_description(kind);
    print_row("Document against ASCII Text, one column, " + about, t["Document > FILE"], t["ASCII Text > FILE"],
              "ASCII Text", document_target);
    print_row("Document against ASCII Text, two columns, " + about, t["Document, two columns > FILE"],
              t["ASCII Text, two columns > FILE"], "ASCII Text, two columns", document_two_columns_target);
    print_row("ASCII Text, two columns against one, " + about, t["ASCII Text, two columns > FILE"],
              t["ASCII Text > FILE"], "one column", 0);
    print_row("Document, two columns against one, " + about, t["Document, two columns > FILE"], t["Document > FILE"],
              "one column", 0);
    print_cpu(t);
    for (const command& c : commands) unlink(c.output.c_str());
    for (const std::string& reference : references) unlink(reference.c_str());
    unlink(ascii.c_str());
    unlink(database.c_str());
}

// Each export against the ASCII Text form, each output checked against its own first run.
static void measure_exports(const programs& p, database_kind kind, long lines, int rounds) {
    std::string database = prepared_database(p, kind, lines);
    std::string ascii = reference_index(p, database, "ascii", {});
    const char* const formats[] = {"html", "markdown", "csv", "json"};
    std::vector<command> commands = {{"ASCII Text > FILE", index_argv(p, database, {}), work_dir + "/out-ascii.txt",
                                      output_mode::standard_output, ascii}};
    std::vector<std::string> references;
    for (const char* format : formats) {
        std::vector<std::string> options = {"--format", format};
        references.push_back(reference_index(p, database, format, options));
        commands.push_back({std::string("--format ") + format + " > FILE", index_argv(p, database, options),
                            work_dir + "/out-" + format + ".txt", output_mode::standard_output, references.back()});
    }
    std::map<std::string, std::vector<timing>> t = run_rounds(commands, rounds);
    printf("\nexports, %s (%s): %s lines, %s; ASCII Text %s; medians of %d rounds\n", kind_name(kind),
           kind_description(kind), with_commas(lines).c_str(), megabytes(database).c_str(), megabytes(ascii).c_str(),
           rounds);
    print_table_head();
    for (size_t i = 0; i < references.size(); ++i) {
        std::string format = formats[i];
        print_row("`--format " + format + "` (" + megabytes(references[i]) + ") against ASCII Text",
                  t["--format " + format + " > FILE"], t["ASCII Text > FILE"], "ASCII Text",
                  format == "json" ? json_target : export_target);
    }
    print_cpu(t);
    for (const command& c : commands) unlink(c.output.c_str());
    for (const std::string& reference : references) unlink(reference.c_str());
    unlink(ascii.c_str());
    unlink(database.c_str());
}

// ---- The command line ----------------------------------------------------------------------

[[noreturn]] static void usage(const std::string& why) {
    fprintf(stderr,
            "kvpriest_index_bench: %s\n"
            "usage: kvpriest_index_bench [--build DIR] [--rounds N] [--lines N] [--document-lines N,N...]\n"
            "                            [--export-lines N] [--kinds plain,varied] [--only peers|document|exports]\n"
            "       kvpriest_index_bench --generate plain|varied LINES FILE\n",
            why.c_str());
    exit(2);
}

static long number_of(const std::string& text, const std::string& option) {
    char* end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value <= 0) usage(option + " takes a positive number, not \"" + text + "\"");
    return value;
}

static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}

static database_kind kind_of(const std::string& name) {
    if (name == "plain") return database_kind::plain;
    if (name == "varied") return database_kind::varied;
    usage("no database kind \"" + name + "\" (plain or varied)");
}

static const char* file_system_name(const std::string& path) {
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0) return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x794C7630: return "overlayfs";
    default: return "another file system";
    }
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--generate") {
        if (args.size() != 4) usage("--generate takes a kind, a number of lines and a file");
        long lines = number_of(args[2], "--generate");
        if (lines < least_lines) usage("a database of at least " + std::to_string(least_lines) + " lines");
        generate(kind_of(args[1]), lines, args[3]);
        return 0;
    }
    std::string build = fs::canonical("/proc/self/exe").parent_path().string();
    int rounds = default_rounds;
    long lines = default_lines;
    std::vector<long> document_lines = {1000000, 10000000};
    std::vector<database_kind> kinds = {database_kind::plain, database_kind::varied};
    long export_lines = default_export_lines;
    bool peers = true, document = true, exports = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option.compare(0, 2, "--") != 0) usage("unknown argument " + option);
        if (i + 1 >= args.size()) usage(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--build") build = value;
        else if (option == "--rounds") rounds = static_cast<int>(number_of(value, option));
        else if (option == "--lines") lines = number_of(value, option);
        else if (option == "--export-lines") export_lines = number_of(value, option);
        else if (option == "--document-lines") {
            document_lines.clear();
            for (const std::string& part : split(value)) document_lines.push_back(number_of(part, option));
        } else if (option == "--kinds") {
            kinds.clear();
            for (const std::string& part : split(value)) kinds.push_back(kind_of(part));
        } else if (option == "--only") {
            if (value != "peers" && value != "document" && value != "exports")
                usage("--only takes peers, document or exports");
            peers = value == "peers";
            document = value == "document";
            exports = value == "exports";
        } else {
            usage("unknown option " + option);
        }
    }
    if (lines < least_lines) usage("--lines: at least " + std::to_string(least_lines));
    if (export_lines < least_lines) usage("--export-lines: at least " + std::to_string(least_lines));
    for (long n : document_lines)
        if (n < least_lines) usage("--document-lines: at least " + std::to_string(least_lines));
    programs p = {build + "/bin/kvpriest-index", build + "/kvpriest_single_pass_peer"};
    if (access(p.index.c_str(), X_OK) != 0) usage("no kvpriest-index at " + p.index + " (build first)");
    if (access(p.peer.c_str(), X_OK) != 0) usage("no single-pass peer at " + p.peer + " (build first)");

    std::string pattern = (fs::temp_directory_path() / "kvpriest-index-bench-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) fail("cannot create a folder in " + fs::temp_directory_path().string());
    work_dir = pattern;
    // Interrupted, the benchmark stops its program and removes its files (the databases are large).
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
    const char* file_system = file_system_name(work_dir);
    printf("kvpriest_index_bench: files in %s (%s), %d rounds\n", work_dir.c_str(), file_system, rounds);
    if (std::string(file_system) == "tmpfs")
        printf("NOTE: on tmpfs a sync writes nothing: the synced figures say nothing about a disk\n");
    fflush(stdout);
    if (peers)
        for (database_kind kind : kinds) {
            measure_peers(p, kind, lines, rounds);
            fflush(stdout);
        }
    if (document)
        for (long n : document_lines)
            for (database_kind kind : kinds) {
                measure_document(p, kind, n, rounds);
                fflush(stdout);
            }
    if (exports)
        for (database_kind kind : kinds) {
            measure_exports(p, kind, export_lines, rounds);
            fflush(stdout);
        }
    fs::remove_all(work_dir);
    return 0;
}
