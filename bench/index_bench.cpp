// The index run over a generated spell database of a million lines in the real format (Level
// lines, spell lines with their sphere letters in columns 37 to 47, underline lines, "(R)"
// spells; about half of its bytes selected for the class), timed in the same run against cat
// copying the file and against mawk applying the same selection rule, and the Document layout
// against ASCII Text. The index flushes its file to disk before it takes its name; the peers do
// the same durable write (their output file synced with sync(1)), and cat is timed without it
// too. Runs are interleaved, each round in another order, and the medians compared. The mawk
// output must equal the index byte for byte (so both apply the same rule); any failed run fails
// the benchmark.
// Usage: kvpriest_index_bench [lines] [rounds]
#include "app/shell_state.h"
#include "index/index_writer.h"
#include "platform/memory/memory_backend.h"
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

static std::string root;
static int document_layout;

[[noreturn]] static void fail(const std::string& why) {
    fprintf(stderr, "kvpriest_index_bench: FAILED: %s\n", why.c_str());
    exit(1);
}

// The index run alone: the class Sand Caller with major Earth and minor Fire, one column,
// Enter on the proposed name.
static void index_run() {
    platform_start();
    reset_shell_state();
    console_set_line_wrap(0);
    class_name = "Sand Caller";
    sphere_code = "Ef";
    class_unnamed = 0;
    layout_document = document_layout;
    database_path = root + "/DATA/KVSPELLS.TXT";
    index_dir = root + "/SPECIALT/";
    console_window(2, 13, 31, 13);
    write_spell_index(destination_file, "SAND_CAL");
}

static double seconds_of(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

static void run_shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) fail("command failed: " + command);
}

// A database in the real format: 7 Level lines, spell lines of 50 to 60 characters with three
// sphere letters, an underline line every 20 entries, "(R)" on every fifth spell.
static void generate(const std::string& path, long lines) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(7);
    const char letters[] = {'A', 'E', 'F', 'W', 'C'};
    const char* tails[] = {"self", "touch", "10 yd", "30 yd", "sight", "1 mile"};
    long per_level = lines / 7 + 1;
    char line[128];
    for (long i = 0; i < lines; ++i) {
        if (i % per_level == 0) {
            out << "Level " << i / per_level + 1 << "\r\n";
            continue;
        }
        if (i % 20 == 19) {
            out << std::string(40, '_') << std::string(7, ' ') << "\r\n";
            continue;
        }
        std::string spheres;
        int count = 3;
        for (int k = 0; k < count; ++k) {
            if (!spheres.empty()) spheres += ' ';
            spheres += letters[random() % 5];
        }
        snprintf(line, sizeof line, "__ Generated Spell %-13ld  %-11s%s %s\r\n", i, spheres.c_str(),
                 i % 5 == 0 ? "(R)" : "   ", tails[random() % 6]);
        out << line;
    }
    if (!out) fail("cannot write the database");
}

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    root = (fs::temp_directory_path() / ("kvpriest-index-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(root + "/DATA");
    fs::create_directories(root + "/SPECIALT");
    std::string db = root + "/DATA/KVSPELLS.TXT";
    generate(db, lines);
    const std::string index_txt = root + "/SPECIALT/SAND_CAL.TXT", index_doc = root + "/SPECIALT/SAND_CAL.DOC";
    const std::string copy = root + "/copy.txt", awked = root + "/awk.txt";
    const std::string awk_program =
        "mawk 'BEGIN { ORS = \"\\r\\n\"; print \"Sand Caller Spells\"; print \"\"; print \"\"; print \"\"; "
        "print \"\"; n = 0 } { sub(/\\r$/, \"\") } /Level/ { print; print \"\"; n++; next } length($0) < 2 { next } "
        "{ m = substr($0, 35, 1); f = substr($0, 37, 11); "
        "if (index(f, \"E\") || (index(f, \"F\") && n <= 3) || m == \"_\") print }' ";
    std::vector<memory_event> enter = {{10, memory_key, 13, 0, 0, 0, "", nullptr}};
    auto index = [&](int document) {
        document_layout = document;
        // The index replaces its earlier file, as the peers overwrite theirs.
        memory_run run = memory_run_program(index_run, enter);
        if (run.exited || !fs::exists(document ? index_doc : index_txt)) fail("the index run did not write its file");
    };
    std::vector<double> cat_s, cat_sync_s, awk_s, ascii_s, document_s;
    const std::vector<std::pair<std::vector<double>*, std::function<void()>>> runs = {
        {&cat_s, [&] { run_shell("cat '" + db + "' > '" + copy + "'"); }},
        {&cat_sync_s, [&] { run_shell("cat '" + db + "' > '" + copy + "' && sync '" + copy + "'"); }},
        {&awk_s, [&] { run_shell(awk_program + "'" + db + "' > '" + awked + "' && sync '" + awked + "'"); }},
        {&ascii_s, [&] { index(0); }},
        {&document_s, [&] { index(1); }},
    };
    for (const auto& run : runs) run.second();  // once untimed: every file in place, the database cached
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with another command, so that none always follows the same one.
        for (size_t k = 0; k < runs.size(); ++k) {
            const auto& run = runs[(k + static_cast<size_t>(round)) % runs.size()];
            run.first->push_back(seconds_of(run.second));
        }
    }
    std::ifstream a(index_txt, std::ios::binary), b(awked, std::ios::binary);
    std::string index_bytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    std::string awk_bytes((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    if (index_bytes != awk_bytes) fail("the index and mawk's output differ: they do not apply the same rule");
    double size_mb = static_cast<double>(fs::file_size(db)) / 1e6;
    double out_mb = static_cast<double>(index_bytes.size()) / 1e6;
    double doc_mb = static_cast<double>(fs::file_size(index_doc)) / 1e6;
    fs::remove_all(root);
    double cat = median(cat_sync_s), plain_cat = median(cat_s), awk = median(awk_s), ascii = median(ascii_s),
           document = median(document_s);
    printf("database: %ld lines, %.1f MB; index written: %.1f MB (%.0f%% of the bytes selected), Document %.1f MB\n",
           lines, size_mb, out_mb, 100 * out_mb / size_mb, doc_mb);
    printf("medians of %d interleaved rounds:\n", rounds);
    printf("  index run, ASCII one column: %.3f s\n", ascii);
    printf("  index run, Document one column: %.3f s\n", document);
    printf("  cat copying the database, then sync: %.3f s (without sync: %.3f s)\n", cat, plain_cat);
    printf("  mawk applying the same rule, then sync: %.3f s\n", awk);
    printf("index / cat = %.2f (target at most 1.5; against cat without sync: %.2f)\n", ascii / cat, ascii / plain_cat);
    printf("index / mawk = %.2f (target at most 0.20)\n", ascii / awk);
    printf("Document / ASCII = %.2f (target at most 1.2)\n", document / ascii);
    return 0;
}
