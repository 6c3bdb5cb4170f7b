// SPDX-License-Identifier: MIT
// The Open dialog on big profile folders, on the memory backend (the screen work, the directory
// search and the sort; no terminal output): the time from F3 on the desktop until the dialog's
// list is drawn, for 10,000 and for 100,000 profiles, and the time of one PgDn in the list.
// Every run starts from its installation folder; a run that ends early, shows an error or does
// not draw the list it should fails the benchmark. Runs are interleaved; the figures are medians.
// Usage: kvpriest_picker_bench [rounds]
#include "app/shell.h"
#include "platform/keys.h"
#include "platform/memory/memory_backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bench_clock = std::chrono::steady_clock;

static const int default_rounds = 11;
static const int pages = 1000;  // PgDn keys of a paging run
static const int list_rows = 6;
// The list's first row on screen, and the frame corners that show the Open dialog.
static const int list_row = 15, list_first_column = 4, list_last_column = 15;
static const int dialog_left = 1, dialog_top = 9, dialog_right = 25, dialog_bottom = 22;
static const int double_top_left = 0xC9, double_bottom_right = 0xBC;
static const int error_row = 25;
// Script times (virtual milliseconds): the desktop waits, F3, the list waits for keys.
static const long desktop_at = 5, f3_at = 10, list_at = 11, first_page_at = 20;

struct folder_case {
    int profiles;
    double target_ms;
    std::string root;
    std::vector<double> open_ms;
    std::vector<double> page_us;
};

static std::string generated_dir;  // the folder of the generated installations
static std::string started_in;     // the directory the benchmark was started in

// Reports the failure and removes the generated folders.
[[noreturn]] static void fail(const std::string& why) {
    fprintf(stderr, "kvpriest_picker_bench: FAILED: %s\n", why.c_str());
    if (chdir(started_in.c_str()) == 0 && !generated_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(generated_dir, ignored);
    }
    exit(1);
}

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

static std::string profile_name(int number) {
    char name[16];
    snprintf(name, sizeof name, "P%05d", number);
    return name;
}

// An installation whose KORVALEN holds this many profiles, written in a scrambled order so that
// the folder does not hand them out sorted.
static std::string make_installation(const std::string& parent, int profiles) {
    std::string root = parent + "/" + std::to_string(profiles);
    fs::create_directories(root + "/DATA");
    fs::create_directories(root + "/SPECIALT");
    fs::create_directories(root + "/KORVALEN");
    std::ofstream(root + "/DATA/KVSPELLS.TXT") << "Level 1\n";
    const int scramble = 7919;  // a prime: every number comes once
    for (int i = 0; i < profiles; ++i) {
        std::string path =
            root + "/KORVALEN/" + profile_name(static_cast<int>((1L * i * scramble) % profiles)) + ".KVP";
        std::ofstream out(path, std::ios::binary);
        out << "Class\r\nA\r\n";
        if (!out) fail("cannot write " + path);
    }
    return root;
}

// The list's first row as it should read: the name padded to the list's width.
static std::string list_row_text(int entry) {
    std::string text = profile_name(entry);
    text.resize(list_last_column - list_first_column + 1, ' ');
    return text;
}

// Fails unless the run went on to wait in the Open dialog with this entry on the list's first row.
static void check_run(const memory_run& run, const std::string& label, int first_entry, const std::string& what) {
    if (run.exited)
        fail(what + ": the program ended (code " + std::to_string(run.exit_code) + "): " + run.standard_output);
    if (run.standard_output.find("ERROR") != std::string::npos) fail(what + ": " + run.standard_output);
    const screen_snapshot* shown = nullptr;
    for (const screen_snapshot& s : run.snapshots)
        if (s.label == label) shown = &s;
    if (!shown) fail(what + ": the run ended before the list was drawn");
    if (shown->text(error_row, 1, 6) == "ERROR:") fail(what + ": " + shown->text(error_row));
    if (shown->char_at(dialog_left, dialog_top) != double_top_left ||
        shown->char_at(dialog_right, dialog_bottom) != double_bottom_right)
        fail(what + ": no Open dialog on the screen");
    std::string row = shown->text(list_row, list_first_column, list_last_column);
    if (row != list_row_text(first_entry)) fail(what + ": the list's first row shows \"" + row + "\"");
}

static memory_event key_event(long at, int key) { return {at, memory_key, key, 0, 0, 0, "", nullptr}; }
static memory_event snapshot_event(long at, const char* label) {
    return {at, memory_snapshot, 0, 0, 0, 0, label, nullptr};
}
static memory_event clock_event(long at, bench_clock::time_point& when) {
    return {at, memory_action, 0, 0, 0, 0, "", [&when] { when = bench_clock::now(); }};
}

static memory_run run_from(const std::string& dir, const std::vector<memory_event>& script) {
    if (chdir(dir.c_str()) != 0) fail("cannot enter " + dir);
    return memory_run_program(kvpriest_main, script);
}

// F3 on the desktop; the clock is read while the desktop waits and once the list waits for keys.
static void time_open(folder_case& c) {
    bench_clock::time_point desktop{}, listed{};
    std::vector<memory_event> script = {clock_event(desktop_at, desktop), key_event(f3_at, 256 + scan_f3),
                                        clock_event(list_at, listed), snapshot_event(list_at, "list")};
    memory_run run = run_from(c.root, script);
    std::string what = "Open on " + std::to_string(c.profiles) + " profiles";
    check_run(run, "list", 0, what);
    if (desktop == bench_clock::time_point{} || listed <= desktop) fail(what + ": the clock was not read");
    c.open_ms.push_back(std::chrono::duration<double, std::milli>(listed - desktop).count());
}

// PgDn keys in the open list, one a millisecond; the clock is read before the first and once the
// list waits after the last.
static void time_paging(folder_case& c) {
    bench_clock::time_point before{}, after{};
    std::vector<memory_event> script = {key_event(f3_at, 256 + scan_f3), clock_event(first_page_at - 1, before)};
    for (int i = 0; i < pages; ++i) script.push_back(key_event(first_page_at + i, 256 + scan_page_down));
    long end_at = first_page_at + pages;
    script.push_back(clock_event(end_at, after));
    script.push_back(snapshot_event(end_at, "paged"));
    memory_run run = run_from(c.root, script);
    std::string what = "PgDn on " + std::to_string(c.profiles) + " profiles";
    int last_first = c.profiles - list_rows;
    check_run(run, "paged", std::min(pages * list_rows, last_first), what);
    if (before == bench_clock::time_point{} || after <= before) fail(what + ": the clock was not read");
    c.page_us.push_back(std::chrono::duration<double, std::micro>(after - before).count() / pages);
}

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : default_rounds;
    if (rounds < 1) fail("rounds must be at least 1");
    started_in = fs::current_path().string();
    generated_dir = (fs::temp_directory_path() / ("kvpriest-picker-bench-" + std::to_string(getpid()))).string();
    // The program reads nothing of the user's; should it ever, it finds this folder instead.
    setenv("HOME", generated_dir.c_str(), 1);
    setenv("KVPRIEST_HOME", generated_dir.c_str(), 1);
    std::vector<folder_case> cases = {{10000, 20, "", {}, {}}, {100000, 200, "", {}, {}}};
    for (folder_case& c : cases) c.root = make_installation(generated_dir, c.profiles);
    // A first round unmeasured (caches warm), then the rounds interleaved over the folders.
    for (folder_case& c : cases) {
        time_open(c);
        c.open_ms.clear();
    }
    for (int round = 0; round < rounds; ++round)
        for (folder_case& c : cases) {
            time_open(c);
            time_paging(c);
        }
    if (chdir(started_in.c_str()) != 0) fail("cannot go back to " + started_in);
    fs::remove_all(generated_dir);
    printf("Open dialog, F3 from the desktop until the list is drawn; medians of %d interleaved rounds\n", rounds);
    for (const folder_case& c : cases) {
        double open = median(c.open_ms);
        printf("  %6d profiles: %7.2f ms (target under %.0f ms: %s)  one PgDn: %.1f us\n", c.profiles, open,
               c.target_ms, open < c.target_ms ? "met" : "missed", median(c.page_us));
    }
    return 0;
}
