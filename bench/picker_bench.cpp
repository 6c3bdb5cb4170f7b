// Open dialog on a profile directory of 10,000 files: time until the list is drawn and the
// time of one PgDn, on the memory backend (the screen work, the directory search and the sort;
// no terminal output).
#include "app/shell.h"
#include "platform/memory/memory_backend.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

static double run_ms(const std::vector<memory_event>& script) {
    auto start = std::chrono::steady_clock::now();
    memory_run_program(kvpriest_main, script);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Best of several runs, to keep the machine's noise out.
static double best_ms(const std::vector<memory_event>& script, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        double ms = run_ms(script);
        if (ms < best) best = ms;
    }
    return best;
}

int main(int argc, char** argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string root = (fs::temp_directory_path() / ("kvpriest-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(root + "/DATA");
    fs::create_directories(root + "/SPECIALT");
    fs::create_directories(root + "/KORVALEN");
    std::ofstream(root + "/DATA/KVSPELLS.TXT") << "Level 1\n";
    for (int i = 0; i < files; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/KORVALEN/P%05d.KVP", (i * 7919) % files);
        std::ofstream(root + name) << "Class\nA\n";
    }
    std::string before = fs::current_path().string();
    fs::current_path(root);
    const memory_event f3 = {10, memory_key, 256 + 61, 0, 0, 0, "", nullptr};
    const memory_event snap = {10, memory_snapshot, 0, 0, 0, 0, "start", nullptr};
    double start_only = best_ms({snap}, 5);
    double opened = best_ms({f3}, 5);
    // Many PgDn keys (the list wraps to its end and stays; each one redraws it), then the mean.
    const int pages = 1000;
    std::vector<memory_event> paging = {f3};
    for (int i = 0; i < pages; ++i) paging.push_back({20 + 10L * i, memory_key, 256 + 81, 0, 0, 0, "", nullptr});
    double paged = best_ms(paging, 5);
    fs::current_path(before);
    fs::remove_all(root);
    printf("profile directory of %d files\n", files);
    printf("Open until the list is drawn: %.1f ms\n", opened - start_only);
    double per_page = (paged - opened) / pages;
    printf("one PgDn: %.1f us\n", per_page > 0 ? per_page * 1000 : 0.0);
    return 0;
}
