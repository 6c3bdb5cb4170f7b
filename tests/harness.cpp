// SPDX-License-Identifier: MIT
// Test helpers for whole-program runs on the memory backend.
#include "harness.h"

#include "app/shell.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "profile/sphere_model.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Builds timed input scripts, plays them to the whole program inside the test process, and reads
// the outcome back from labelled snapshots. The small builders make single events, the add_
// helpers append whole commands and hand back the next free time, and run_in passes the finished
// script to the memory backend. A run changes state that belongs to the process, such as the
// current folder, the file size limit and the program's own globals, so the helpers put back what
// they set themselves. A test environment redirects the home variables before the first test, and
// temp_installation gives a test its own folder tree.
std::string byte_text(int byte) { return std::string(1, static_cast<char>(byte)); }

// The values fill memory_event by position: time, kind, key, buttons, column, row, text, action.
// Most neighbours are ints, so a field moved in the struct would still compile here and shift the
// values.
memory_event key_at(long at, int key) { return {at, memory_key, key, 0, 0, 0, "", nullptr}; }
// Scan codes start above the 256 plain byte values, so the two kinds of key cannot collide: F4
// with scan code 62 becomes key 318.
memory_event ext_at(long at, int scan_code) {
    return {at, memory_key, extended_key_base + scan_code, 0, 0, 0, "", nullptr};
}
memory_event mouse_at(long at, int buttons, int column, int row) {
    return {at, memory_mouse, 0, buttons, column, row, "", nullptr};
}
memory_event snap_at(long at, const std::string& label) { return {at, memory_snapshot, 0, 0, 0, 0, label, nullptr}; }
memory_event paste_at(long at, const std::string& text) { return {at, memory_paste, 0, 0, 0, 0, text, nullptr}; }
memory_event action_at(long at, std::function<void()> action) {
    return {at, memory_action, 0, 0, 0, 0, "", std::move(action)};
}

// A release is a mouse event with no buttons held, at the same cell and time as the press. Its
// place after the press in the script is what orders the two.
void add_click(std::vector<memory_event>& script, long at, int column, int row, int buttons) {
    script.push_back(mouse_at(at, buttons, column, row));
    script.push_back(mouse_at(at, 0, column, row));
}

// The time is a copy, so the caller must move its own on by 10 ms a character. The cast keeps
// bytes above 127 positive where char is signed; otherwise they would become negative keys.
void add_text(std::vector<memory_event>& script, long at, const std::string& text) {
    for (char ch : text) {
        script.push_back(key_at(at, static_cast<unsigned char>(ch)));
        at += 10;
    }
}

namespace {

// A new empty folder under the temporary directory.
std::string make_temp_folder() {
    std::string pattern = (fs::temp_directory_path() / "kvpriest-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place and needs a writable, zero-terminated buffer; the copied
    // range has no terminator of its own.
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

// Points HOME, KVPRIEST_HOME and XDG_DATA_HOME into a folder of the test run's own, so that no
// test can reach the user's files; removed when the run ends.
class private_home : public ::testing::Environment {
public:
    void SetUp() override {
        folder = make_temp_folder();
        // Only the home folder is created; the other two variables name folders that do not exist
        // yet.
        fs::create_directory(folder + "/home");
        setenv("HOME", (folder + "/home").c_str(), 1);
        setenv("KVPRIEST_HOME", (folder + "/kvpriest-home").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
    }
    void TearDown() override {
        // The error_code form keeps a failed removal from throwing during teardown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

private:
    std::string folder;
};

// The registration runs during static initialisation, ahead of any test. GoogleTest takes
// ownership of the object and deletes it; the pointer exists only so that the call has somewhere
// to stand.
[[maybe_unused]] ::testing::Environment* const private_home_environment =
    ::testing::AddGlobalTestEnvironment(new private_home);

}  // namespace

temp_installation::temp_installation(bool data, bool database, bool specialt, bool korvalen) {
    root = make_temp_folder();
    if (data) fs::create_directory(root + "/DATA");
    // The database has no place without DATA, so asking for it with data false has no effect.
    if (data && database)
        fs::copy_file(std::string(KVPRIEST_TEMPLATE_DIR) + "/DATA/KVSPELLS.TXT", root + "/DATA/KVSPELLS.TXT");
    if (specialt) fs::create_directory(root + "/SPECIALT");
    if (korvalen) fs::create_directory(root + "/KORVALEN");
}

temp_installation::~temp_installation() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// DATA must exist, since opening a stream creates no folders. Binary mode writes the bytes exactly
// as given, line ends included.
void temp_installation::set_database(const std::string& bytes) const {
    std::ofstream(root + "/DATA/KVSPELLS.TXT", std::ios::binary | std::ios::trunc) << bytes;
}

void temp_installation::use_fixture_database(const std::string& fixture) const { set_database(fixture_bytes(fixture)); }

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fixture_bytes(const std::string& name) {
    return file_bytes(std::string(KVPRIEST_FIXTURE_DIR) + "/" + name);
}

// Each resize pads a short field and cuts a long one, which keeps the later columns in place. The
// prefix takes 3 characters, so a name has 31 before the marker at index 34; the spheres start at
// index 36 and have 11 before the tail at index 47.
std::string database_entry(const std::string& name, const std::string& spheres, const std::string& tail, char marker) {
    std::string line = "__ " + name;
    line.resize(34, ' ');
    line += marker;
    line += ' ';
    line += spheres;
    line.resize(47, ' ');
    return line + tail + "\n";
}

// The current folder belongs to the whole process, so it is saved and put back around the run. The
// program's globals are not reset afterwards, which lets a test inspect them.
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
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without privileges.
    struct rlimit limited = before;
    limited.rlim_cur = static_cast<rlim_t>(max_bytes);
    // By default a write past the limit kills the process with this signal; ignored, the write
    // fails with an error the program can handle. It is ignored before the limit drops and
    // restored after the limit is lifted.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    memory_run run = run_in(dir, script);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_DFL);
    return run;
}

// The reference points into the run, which must outlive it. When a label occurs twice the first
// snapshot wins, and a missing label throws.
const screen_snapshot& shot(const memory_run& run, const char* label) {
    for (const screen_snapshot& s : run.snapshots)
        if (s.label == label) return s;
    throw std::runtime_error("no snapshot " + std::string(label));
}

const screen_snapshot& shot(const memory_run& run, const std::string& label) { return shot(run, label.c_str()); }

// Character 65 with attribute 112 at column 5, row 1 reads "(5,1) char 0x41 attr 0x70".
std::string describe_cell(const screen_snapshot& s, int column, int row) {
    char text[64];
    snprintf(text, sizeof text, "(%d,%d) char 0x%02X attr 0x%02X", column, row, s.char_at(column, row),
             s.attr_at(column, row));
    return text;
}

// A frame's corners: a single line on the menus, a double line on the dialogs.
static bool frame_open(const screen_snapshot& s, int left, int top, int right, int bottom, bool single) {
    return s.char_at(left, top) == (single ? cp437_single_top_left : cp437_double_top_left) &&
           s.char_at(right, bottom) == (single ? cp437_single_bottom_right : cp437_double_bottom_right);
}

// This is not the negation of frame_open: with just one of the two corners on screen, both answer
// false.
static bool frame_closed(const screen_snapshot& s, int left, int top, int right, int bottom, bool single) {
    return s.char_at(left, top) != (single ? cp437_single_top_left : cp437_double_top_left) &&
           s.char_at(right, bottom) != (single ? cp437_single_bottom_right : cp437_double_bottom_right);
}

bool info_box_open(const screen_snapshot& s) { return frame_open(s, 3, 2, 30, 10, true); }
bool info_box_closed(const screen_snapshot& s) { return frame_closed(s, 3, 2, 30, 10, true); }
bool file_menu_open(const screen_snapshot& s) { return frame_open(s, 10, 2, 19, 8, true); }
bool file_menu_closed(const screen_snapshot& s) { return frame_closed(s, 10, 2, 19, 8, true); }
bool print_menu_open(const screen_snapshot& s) { return frame_open(s, 16, 2, 30, 5, true); }
bool print_menu_closed(const screen_snapshot& s) { return frame_closed(s, 16, 2, 30, 5, true); }
bool type_menu_open(const screen_snapshot& s) { return frame_open(s, 31, 2, 49, 10, true); }
bool type_menu_closed(const screen_snapshot& s) { return frame_closed(s, 31, 2, 49, 10, true); }
bool open_dialog_open(const screen_snapshot& s) { return frame_open(s, 1, 9, 25, 22, false); }
bool open_dialog_closed(const screen_snapshot& s) { return frame_closed(s, 1, 9, 25, 22, false); }
// This frame shares its top-left corner with the Open dialog and its bottom-right corner with the
// file name dialog. While either of those is up, save_dialog_closed is false although the Save
// dialog is not open.
bool save_dialog_open(const screen_snapshot& s) { return frame_open(s, 1, 9, 32, 14, false); }
bool save_dialog_closed(const screen_snapshot& s) { return frame_closed(s, 1, 9, 32, 14, false); }
bool file_name_dialog_open(const screen_snapshot& s) { return frame_open(s, 1, 12, 32, 14, false); }
bool file_name_dialog_closed(const screen_snapshot& s) { return frame_closed(s, 1, 12, 32, 14, false); }
bool sphere_window_open(const screen_snapshot& s) { return frame_open(s, 35, 5, 75, 13, false); }
bool desktop_shows_at(const screen_snapshot& s, int column, int row) {
    return s.char_at(column, row) == cp437_light_shade;
}

// With a 4-letter name and Tab at time T, the letters go at T+10 to T+40, Enter at T+50, Esc at
// T+60, and T+80 is returned.
long add_class(std::vector<memory_event>& script, long at, const std::string& marks, const std::string& name) {
    script.push_back(ext_at(at, scan_alt_e));
    at += 20;
    for (char mark : marks) {
        if (mark == 'v') script.push_back(ext_at(at, scan_down));
        else script.push_back(key_at(at, static_cast<unsigned char>(mark)));
        at += 10;
    }
    script.push_back(key_at(at, key_tab));
    add_text(script, at + 10, name + byte_text(key_enter));
    at += 20 + 10 * static_cast<long>(name.size());
    script.push_back(key_at(at, key_esc));
    return at + 20;
}

// Reads the program's global class as the last run in this process left it; a run in a child
// process does not show here.
std::vector<int> sphere_levels() {
    std::vector<int> levels;
    for (sphere_access access : current_class.sphere_flags) levels.push_back(static_cast<int>(access));
    return levels;
}

std::vector<memory_event> class_script(long at, const std::string& marks, const std::string& name) {
    std::vector<memory_event> script;
    add_class(script, at, marks, name);
    return script;
}

// An empty name leaves out Tab and the typing, so Esc follows the last mark directly and the
// result is at + 80.
long add_sand_caller(std::vector<memory_event>& script, long at, const std::string& name) {
    script.push_back(ext_at(at, scan_alt_e));
    script.push_back(ext_at(at + 20, scan_down));
    script.push_back(key_at(at + 30, '+'));
    script.push_back(ext_at(at + 40, scan_down));
    script.push_back(key_at(at + 50, '-'));
    at += 60;
    if (!name.empty()) {
        script.push_back(key_at(at, key_tab));
        add_text(script, at + 10, name + byte_text(key_enter));
        at += 20 + 10 * static_cast<long>(name.size());
    }
    script.push_back(key_at(at, key_esc));
    return at + 20;
}

long add_type_option(std::vector<memory_event>& script, long at, int letter) {
    script.push_back(ext_at(at, scan_alt_t));
    script.push_back(key_at(at + 20, letter));
    return at + 40;
}

long add_print(std::vector<memory_event>& script, long at, int letter) {
    script.push_back(ext_at(at, scan_alt_p));
    script.push_back(key_at(at + 20, letter));
    return at + 40;
}

// A caller that is not root runs the check directly. Otherwise a child runs it, and only its exit
// status comes back: changes to globals and failed expectations inside the check are lost to the
// parent.
int as_unprivileged_user(const std::string& folder, const std::function<bool()>& check) {
    if (geteuid() != 0) return check() ? 0 : 1;
    struct passwd* nobody = getpwnam("nobody");
    // A "nobody" with uid 0 would still bypass file permissions, so it counts as no such user.
    if (!nobody || nobody->pw_uid == 0) return unprivileged_skip;
    uid_t uid = nobody->pw_uid;
    gid_t gid = nobody->pw_gid;
    std::error_code ignored;
    // lchown changes a link itself and leaves its target's owner alone.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        if (lchown(entry.path().c_str(), uid, gid) != 0) return unprivileged_skip;
    if (lchown(folder.c_str(), uid, gid) != 0) return unprivileged_skip;
    // The folder's parents must let the user through (a temporary folder usually does).
    fflush(nullptr);
    // Buffered output is flushed just before, or both processes would hold a copy of it.
    pid_t child = fork();
    if (child < 0) return unprivileged_skip;
    if (child == 0) {
        // The check starts in the folder, which is the user's own: the caller's current folder (the
        // build folder) may be closed to that user, as in a checkout under a private folder.
        if (chdir(folder.c_str()) != 0) _exit(unprivileged_skip);
        // The groups go first because changing them needs the root rights that setuid gives up.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(unprivileged_skip);
        // _exit keeps the child from returning into the test, so cleanup of the folders and
        // reporting stay with the parent.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    // A child killed by a signal counts as a failed check, not as a skip.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status);
}
