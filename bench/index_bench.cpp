// An index run over a generated spell database of a million lines (about 60 MB), timed against
// cat copying the same file into a file and against an awk program applying the same selection
// rule. Usage: kvpriest_index_bench [lines]
#include "app/shell_state.h"
#include "index/index_writer.h"
#include "platform/memory/memory_backend.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

static std::string root;

// The index run alone: the class Sand Caller with major Earth and minor Fire, ASCII Text, one
// column, Enter on the proposed name.
static void index_run() {
    platform_start();
    reset_shell_state();
    console_set_line_wrap(0);
    class_name = "Sand Caller";
    sphere_code = "Ef";
    class_unnamed = 0;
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

// Best of seven, to keep the machine's noise out.
static double best_of(const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        double s = seconds_of(work);
        if (s < best) best = s;
    }
    return best;
}

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    root = (fs::temp_directory_path() / ("kvpriest-index-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(root + "/DATA");
    fs::create_directories(root + "/SPECIALT");
    std::string db = root + "/DATA/KVSPELLS.TXT";
    {
        std::ofstream out(db, std::ios::binary);
        const char* spheres[] = {"E", "F", "A W", "C", "E F", "W", "A", "F/C"};
        char line[128];
        for (long i = 0; i < lines; ++i) {
            if (i % 50000 == 0) {
                out << "Level " << i / 50000 + 1 << "\r\n";
                continue;
            }
            if (i % 40 == 39) {
                out << std::string(58, '_') << "\r\n";
                continue;
            }
            snprintf(line, sizeof line, "__ Generated Spell %-13ld  %-11s%s\r\n", i, spheres[i % 8],
                     i % 5 == 0 ? "(R) touch" : "    sight");
            out << line;
        }
    }
    double size_mb = static_cast<double>(fs::file_size(db)) / 1e6;
    const std::string copy = root + "/copy.txt", awked = root + "/awk.txt";
    double cat_s = best_of([&] { (void)std::system(("cat '" + db + "' > '" + copy + "'").c_str()); });
    const std::string awk_program =
        "awk 'BEGIN { n = 0 } /Level/ { print; print \"\"; n++; next } length($0) <= 2 { next } "
        "{ m = substr($0, 35, 1); f = substr($0, 37, 11); "
        "if (index(f, \"E\") || (index(f, \"F\") && n <= 3) || m == \"_\") print }' ";
    double awk_s = best_of([&] { (void)std::system((awk_program + "'" + db + "' > '" + awked + "'").c_str()); });
    std::vector<memory_event> enter = {{10, memory_key, 13, 0, 0, 0, "", nullptr}};
    double index_s = best_of([&] { memory_run_program(index_run, enter); });
    if (getenv("KVPRIEST_BENCH_VERBOSE"))
        for (int i = 0; i < 10; ++i)
            printf("  run %d: %.3f s\n", i, seconds_of([&] { memory_run_program(index_run, enter); }));
    double out_mb = static_cast<double>(fs::file_size(root + "/SPECIALT/SAND_CAL.TXT")) / 1e6;
    fs::remove_all(root);
    printf("database: %ld lines, %.1f MB; index written: %.1f MB\n", lines, size_mb, out_mb);
    printf("index run: %.3f s\n", index_s);
    printf("cat copy:  %.3f s (index run / cat = %.2f, target at most 3)\n", cat_s, index_s / cat_s);
    printf("awk rule:  %.3f s (index run / awk = %.2f, target at most 0.20)\n", awk_s, index_s / awk_s);
    return 0;
}
