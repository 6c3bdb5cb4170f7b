// Test helpers for whole-program runs on the memory backend.
#include "harness.h"

#include "app/shell.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

memory_event key_at(long at, int key) { return {at, memory_key, key, 0, 0, 0, "", nullptr}; }
memory_event ext_at(long at, int scan_code) { return {at, memory_key, 256 + scan_code, 0, 0, 0, "", nullptr}; }
memory_event mouse_at(long at, int buttons, int column, int row) {
    return {at, memory_mouse, 0, buttons, column, row, "", nullptr};
}
memory_event snap_at(long at, const std::string& label) { return {at, memory_snapshot, 0, 0, 0, 0, label, nullptr}; }
memory_event action_at(long at, std::function<void()> action) {
    return {at, memory_action, 0, 0, 0, 0, "", std::move(action)};
}

void add_click(std::vector<memory_event>& script, long at, int column, int row, int buttons) {
    script.push_back(mouse_at(at, buttons, column, row));
    script.push_back(mouse_at(at, 0, column, row));
}

void add_text(std::vector<memory_event>& script, long at, const std::string& text) {
    for (char ch : text) {
        script.push_back(key_at(at, static_cast<unsigned char>(ch)));
        at += 10;
    }
}

temp_installation::temp_installation(bool data, bool database, bool specialt, bool korvalen) {
    std::string pattern = (fs::temp_directory_path() / "kvpriest-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    root = buffer.data();
    if (data) fs::create_directory(root + "/DATA");
    if (data && database)
        fs::copy_file(std::string(KVPRIEST_TEMPLATE_DIR) + "/DATA/KVSPELLS.TXT", root + "/DATA/KVSPELLS.TXT");
    if (specialt) fs::create_directory(root + "/SPECIALT");
    if (korvalen) fs::create_directory(root + "/KORVALEN");
}

temp_installation::~temp_installation() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void temp_installation::set_database(const std::string& bytes) const {
    std::ofstream(root + "/DATA/KVSPELLS.TXT", std::ios::binary | std::ios::trunc) << bytes;
}

void temp_installation::use_fixture_database(const std::string& fixture) const { set_database(fixture_bytes(fixture)); }

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fixture_bytes(const std::string& name) { return file_bytes(std::string(KVPRIEST_FIXTURE_DIR) + "/" + name); }

memory_run run_in(const std::string& dir, const std::vector<memory_event>& script, bool mouse) {
    std::string before = fs::current_path().string();
    fs::current_path(dir);
    memory_run run = memory_run_program(kvpriest_main, script, mouse);
    fs::current_path(before);
    return run;
}

memory_run run_with_file_size_limit(const std::string& dir, const std::vector<memory_event>& script, long max_bytes) {
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit limited = before;
    limited.rlim_cur = static_cast<rlim_t>(max_bytes);
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    memory_run run = run_in(dir, script);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_DFL);
    return run;
}

const screen_snapshot& shot(const memory_run& run, const std::string& label) {
    for (const screen_snapshot& s : run.snapshots)
        if (s.label == label) return s;
    throw std::runtime_error("no snapshot " + label);
}

std::string describe_cell(const screen_snapshot& s, int column, int row) {
    char text[64];
    snprintf(text, sizeof text, "(%d,%d) char 0x%02X attr 0x%02X", column, row, s.char_at(column, row),
             s.attr_at(column, row));
    return text;
}
