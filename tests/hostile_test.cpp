// SPDX-License-Identifier: MIT
// The whole program in a hostile world: damaged profiles whose names lead out of their folder,
// databases that are no files, read-only targets, linked folders, folders that loop or cannot be
// listed, and a mouse whose release never comes. After each, the program still answers keys and
// no file has appeared outside its folder.
#include "app/profile_dialogs.h"
#include "domain/name_characters.h"
#include "harness.h"
#include "platform/keys.h"
#include "screen/line_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the whole program against damaged or awkward files and folders, then checks what the screen
// shows and what is left on disk. A typical test prepares the folder tree, builds a script whose
// running time t passes from helper to helper, runs it, and looks at snapshots by label. Many
// scripts end with a probe that opens the Type menu, which shows that the program still takes
// keys. Checks that depend on file permissions run through as_unprivileged_user, because root
// would bypass the permission bits. Such checks report through one bool, since expectations in a
// child process would not reach the parent.
class hostile : public ::testing::Test {
protected:
    // Built anew for each test before SetUp runs, with all folders present, and removed together
    // with the fixture.
    temp_installation installation;
    // The golden index files compared below are the output expected from this database, not from
    // the template that the installation starts with.
    void SetUp() override { installation.use_fixture_database("example_spells.txt"); }
    std::string at(const std::string& relative) const { return installation.root + "/" + relative; }
    // Replaces a file that exists; the folder it goes into must already be there.
    void write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(at(relative), std::ios::binary) << bytes;
    }
    memory_run run(const std::vector<memory_event>& script) { return run_in(installation.root, script); }
    // Every file below a folder, by its path relative to it.
    static std::set<std::string> files_below(const std::string& folder) {
        // Folders count as entries too, so DATA and DATA/KVSPELLS.TXT are both in the set. The
        // iterator does not descend into linked folders, so a link that loops cannot trap it. A
        // folder that cannot be read gives an empty set, the same as an empty one.
        std::set<std::string> found;
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            found.insert(fs::relative(entry.path(), folder).string());
        return found;
    }
};

// Opens the only profile of KORVALEN.
long add_open_first(std::vector<memory_event>& s, long at) {
    // Enter takes the entry selected when the dialog opens, so KORVALEN must hold no folder that
    // would be listed ahead of the profile.
    s.push_back(ext_at(at, scan_f3));
    s.push_back(key_at(at + 50, key_enter));
    return at + 100;
}

// The program answers: Alt+T opens the Type menu.
long add_answer_probe(std::vector<memory_event>& s, long at) {
    // A script should use the label "answers" once, because shot returns the first match.
    s.push_back(ext_at(at, scan_alt_t));
    s.push_back(snap_at(at + 50, "answers"));
    return at + 100;
}

// name_accepted judges a name as a whole, while accepted_name_characters drops what does not fit
// and keeps the rest in its case. In the last example both two-byte letters, the escape byte and
// the bracket go, which leaves "lve2J".
TEST(names, only_the_field_characters_stand_in_a_path) {
    const std::pair<std::string, bool> cases[] = {
        {"SAND_CAL", true}, {"Dune (old)", true}, {"O'Kor-1", true},      {"", false},    {"../../PW", false},
        {"A/B", false},     {"..", false},        {"\xe9l\xe8ve", false}, {"a*b", false}, {"tab\tbed", false},
    };
    for (const auto& c : cases) EXPECT_EQ(name_accepted(c.first), c.second) << c.first;
    EXPECT_EQ(accepted_name_characters("../../pw"), "pw");
    EXPECT_EQ(accepted_name_characters("\xc3\xa9l\xc3\xa8ve\x1b[2J"), "lve2J");
}

TEST_F(hostile, a_class_name_that_leads_out_of_its_folder_stays_in_it) {
    // The first line is the class name. Put after SPECIALT/, "../../pw" would climb through the
    // installation folder to the one above it.
    write("KORVALEN/EVIL.KVP", "../../pw\r\nE\r\n");
    // Where the name would lead from SPECIALT and KORVALEN: the folder above the installation.
    std::string above = fs::path(installation.root).parent_path().string();
    // A file left there earlier would make the checks at the end meaningless, so the test stops
    // here if one exists.
    ASSERT_FALSE(fs::exists(above + "/PW.TXT") || fs::exists(above + "/PW.KVP"));
    std::vector<memory_event> s;
    // The times work out as: profile open by 110, To File dialog up by 150, Enter at 170, F2 at
    // 250, its snapshot at 300, Enter at 350 and the probe from 450.
    long t = add_open_first(s, 10);
    t = add_print(s, t, 'f');
    s.push_back(snap_at(t, "proposed"));
    s.push_back(key_at(t + 20, key_enter));
    s.push_back(ext_at(t + 100, scan_f2));
    s.push_back(snap_at(t + 150, "save proposed"));
    s.push_back(key_at(t + 200, key_enter));
    add_answer_probe(s, t + 300);
    memory_run r = run(s);
    // Row 13, columns 12 to 19 hold the eight-character name field in both dialogs; the unused
    // columns read as blanks.
    EXPECT_EQ(shot(r, "proposed").text(13, 12, 19), "PW      ") << "the proposal keeps the field's characters only";
    EXPECT_EQ(shot(r, "save proposed").text(13, 12, 19), "PW      ");
    EXPECT_FALSE(file_bytes(at("SPECIALT/PW.TXT")).empty());
    EXPECT_EQ(file_bytes(at("KORVALEN/PW.KVP")), "../../pw\r\nE\r\n") << "the class itself is kept as loaded";
    EXPECT_TRUE(type_menu_open(shot(r, "answers")));
    EXPECT_FALSE(fs::exists(above + "/PW.TXT"));
    EXPECT_FALSE(fs::exists(above + "/PW.KVP"));
    // Comparing the whole set also catches a leftover temporary file or a file under an unexpected
    // name.
    EXPECT_EQ(files_below(installation.root),
              (std::set<std::string>{"DATA", "DATA/KVSPELLS.TXT", "SPECIALT", "SPECIALT/PW.TXT", "KORVALEN",
                                     "KORVALEN/EVIL.KVP", "KORVALEN/PW.KVP"}));
}

// Each kind of path misbehaves in its own way for a plain reader: opening a FIFO without a writer
// blocks, /dev/zero has no end, and a folder has no bytes to read.
TEST_F(hostile, a_database_that_is_no_file_is_refused_at_once) {
    struct {
        const char* name;
        // The makers return void because ASSERT_EQ needs that. A failed one leaves only the
        // lambda, and the test goes on.
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
    };
    for (const auto& c : cases) {
        // At print time: the message, and the program goes on.
        temp_installation other;
        std::string database = other.root + "/DATA/KVSPELLS.TXT";
        std::vector<memory_event> s;
        long t = add_sand_caller(s, 10);
        // The swap happens while the program runs, so that start-up still finds a proper database.
        // The old file has to go first, since the new object takes the same name.
        s.push_back(action_at(t, [&] {
            fs::remove(database);
            c.make(database);
        }));
        // The menu opens 10 ms after the swap. With Sand Caller the swap falls at 220, Alt+P at
        // 230, the letter at 250 and the error snapshot at 370.
        t = add_print(s, t + 10, 'p');
        s.push_back(snap_at(t + 100, "error"));
        s.push_back(key_at(t + 600, key_esc));
        add_answer_probe(s, t + 700);
        memory_run r = run_in(other.root, s);
        EXPECT_EQ(shot(r, "error").text(25, 1, 38), "ERROR: Cannot open file KVSPELLS.TXT !") << c.name;
        EXPECT_TRUE(type_menu_open(shot(r, "answers"))) << c.name;
        // The refusal has to come before any output reaches the printer.
        EXPECT_EQ(r.printer_runs, 0) << c.name;

        // At start-up: the start-up message and exit code 1.
        temp_installation broken;
        // A second installation is damaged before the program starts, which takes the other path:
        // an exit, not a message on screen.
        fs::remove(broken.root + "/DATA/KVSPELLS.TXT");
        c.make(broken.root + "/DATA/KVSPELLS.TXT");
        memory_run start = run_in(broken.root, {key_at(10, key_enter)});
        EXPECT_EQ(start.exit_code, 1) << c.name;
        // rfind with position 0 finds only a match at the very start, so this tests the beginning
        // of the output and allows more text after it.
        EXPECT_EQ(start.standard_output.rfind("ERROR: Cannot find spells data file!\n", 0), 0u) << c.name;
    }
}

TEST_F(hostile, read_only_targets_are_refused_and_stay_whole) {
    write("SPECIALT/SAND_CAL.TXT", "earlier index\r\n");
    write("KORVALEN/SAND_CAL.KVP", "Earlier\r\nA\r\n");
    // Mode 0444 also stops the file's owner from opening it for writing, which matters because the
    // unprivileged user is made the owner of the tree. That user can still create files in the
    // folders, hence the count of entries below.
    chmod(at("SPECIALT/SAND_CAL.TXT").c_str(), 0444);
    chmod(at("KORVALEN/SAND_CAL.KVP").c_str(), 0444);
    std::string root = installation.root;
    int result = as_unprivileged_user(root, [&] {
        std::vector<memory_event> s;
        long t = add_sand_caller(s, 10);
        t = add_print(s, t, 'f');
        // Enter accepts the proposed name, which for Sand Caller is SAND_CAL, the very file that
        // is read-only.
        s.push_back(key_at(t + 20, key_enter));
        s.push_back(snap_at(t + 100, "index refused"));
        s.push_back(key_at(t + 600, key_esc));
        s.push_back(ext_at(t + 700, scan_f2));
        s.push_back(key_at(t + 750, key_enter));
        s.push_back(snap_at(t + 850, "save refused"));
        s.push_back(key_at(t + 1400, key_esc));
        memory_run r = run_in(root, s);
        // Columns 1 to 25 cover the message up to the blank after "file"; what follows on the row
        // is not compared.
        bool ok = shot(r, "index refused").text(25, 1, 25) == "ERROR: Cannot write file " &&
                  shot(r, "save refused").text(25, 1, 32) == "ERROR: Cannot open output file !" &&
                  file_bytes(root + "/SPECIALT/SAND_CAL.TXT") == "earlier index\r\n" &&
                  file_bytes(root + "/KORVALEN/SAND_CAL.KVP") == "Earlier\r\nA\r\n" &&
                  files_below(root + "/SPECIALT").size() == 1 && files_below(root + "/KORVALEN").size() == 1;
        // The parent learns only that the check failed, so the two message rows are printed here
        // for diagnosis.
        if (!ok)
            fprintf(stderr, "index: %s\nsave: %s\n", shot(r, "index refused").text(25).c_str(),
                    shot(r, "save refused").text(25).c_str());
        return ok;
    });
    if (result == unprivileged_skip) GTEST_SKIP() << "no unprivileged user";
    EXPECT_EQ(result, 0);
}

// A Save or To File name of blanks alone is no name, as DOS has it: each dialog refuses it with
// its own message and writes nothing.
TEST_F(hostile, names_of_blanks_alone_are_refused) {
    // One blank, a few, and a field filled to its eight characters.
    for (const std::string& blanks : {std::string(1, ' '), std::string(3, ' '), std::string(8, ' ')}) {
        // A new installation for each length starts with empty SPECIALT and KORVALEN, so any entry
        // found later was written by this run.
        temp_installation fresh;
        std::vector<memory_event> s;
        long t = add_sand_caller(s, 10);
        // Eight backspaces clear even a proposal that fills the field, so that the blanks stand
        // alone in it.
        const std::string typed = std::string(8, static_cast<char>(key_backspace)) + blanks + byte_text(key_enter);
        t = add_print(s, t, 'f');
        add_text(s, t + 20, typed);
        // Three blanks make 12 keys: typing starts at t + 20, Enter goes at t + 130, and t moves
        // on to 10 ms after that.
        t += 20 + 10 * static_cast<long>(typed.size());
        s.push_back(snap_at(t + 50, "index refused"));
        s.push_back(key_at(t + 600, key_esc));
        s.push_back(ext_at(t + 700, scan_f2));
        add_text(s, t + 750, typed);
        t += 750 + 10 * static_cast<long>(typed.size());
        s.push_back(snap_at(t + 50, "save refused"));
        s.push_back(key_at(t + 600, key_esc));
        add_answer_probe(s, t + 700);
        memory_run r = run_in(fresh.root, s);
        std::string size = std::to_string(blanks.size()) + " blanks";
        EXPECT_EQ(shot(r, "index refused").text(25, 1, 25), "ERROR: Cannot write file ") << size;
        EXPECT_EQ(shot(r, "save refused").text(25, 1, 32), "ERROR: Cannot open output file !") << size;
        EXPECT_TRUE(type_menu_open(shot(r, "answers"))) << size;
        EXPECT_TRUE(files_below(fresh.specialt()).empty()) << size;
        EXPECT_TRUE(files_below(fresh.root + "/KORVALEN").empty()) << size;
        EXPECT_EQ(r.standard_error, "") << size;
    }
}

TEST_F(hostile, a_writable_target_keeps_its_permissions) {
    write("SPECIALT/SAND_CAL.TXT", "earlier index\r\n");
    // Under the common umask of 022 a newly made file would get 0644, so 0640 tells kept
    // permissions from fresh ones.
    chmod(at("SPECIALT/SAND_CAL.TXT").c_str(), 0640);
    std::vector<memory_event> s;
    long t = add_sand_caller(s, 10);
    t = add_print(s, t, 'f');
    s.push_back(key_at(t + 20, key_enter));
    run(s);
    EXPECT_EQ(file_bytes(at("SPECIALT/SAND_CAL.TXT")), fixture_bytes("golden/sand_caller_txt_1col.file"));
    struct stat info;
    ASSERT_EQ(stat(at("SPECIALT/SAND_CAL.TXT").c_str(), &info), 0);
    // The mask strips the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(hostile, installation_folders_may_be_links) {
    // Supplies just a root and SPECIALT; the database gets a separate folder whose name differs
    // from DATA.
    temp_installation elsewhere(false, false, true, false);
    fs::create_directories(elsewhere.root + "/data");
    // The database moves out first because fs::remove deletes a folder only when it is empty.
    fs::rename(at("DATA/KVSPELLS.TXT"), elsewhere.root + "/data/KVSPELLS.TXT");
    fs::remove(at("DATA"));
    fs::create_directory_symlink(elsewhere.root + "/data", at("DATA"));
    fs::remove(at("SPECIALT"));
    fs::create_directory_symlink(elsewhere.specialt(), at("SPECIALT"));
    std::vector<memory_event> s;
    long t = add_sand_caller(s, 10);
    t = add_print(s, t, 'f');
    s.push_back(key_at(t + 20, key_enter));
    add_answer_probe(s, t + 100);
    memory_run r = run(s);
    EXPECT_FALSE(r.exited) << r.standard_output;
    EXPECT_TRUE(type_menu_open(shot(r, "answers")));
    // Reading through the real folder shows that the index went to the link's target and that the
    // link was not replaced by a new folder.
    EXPECT_EQ(file_bytes(elsewhere.specialt() + "/SAND_CAL.TXT"), fixture_bytes("golden/sand_caller_txt_1col.file"));
}

// SPECIALT a link to DATA: an index named KVSPELLS would replace the database it is read from.
// The run refuses it before anything is written, and the database stays whole.
TEST_F(hostile, an_index_file_that_is_the_database_is_refused) {
    fs::remove(at("SPECIALT"));
    // A relative link target is resolved from the folder that holds the link, so this one means
    // DATA beside it.
    fs::create_directory_symlink("DATA", at("SPECIALT"));
    const std::string database = file_bytes(at("DATA/KVSPELLS.TXT"));
    std::vector<memory_event> s;
    // The name yields the proposal KVSPELLS, so the index path SPECIALT/KVSPELLS.TXT leads to the
    // database file itself.
    long t = add_sand_caller(s, 10, "Kvspells");
    t = add_print(s, t, 'f');
    s.push_back(key_at(t + 20, key_enter));
    s.push_back(snap_at(t + 100, "refused"));
    s.push_back(key_at(t + 600, key_esc));
    add_answer_probe(s, t + 700);
    memory_run r = run(s);
    EXPECT_EQ(shot(r, "refused").text(25, 1, 25), "ERROR: Cannot write file ");
    EXPECT_TRUE(type_menu_open(shot(r, "answers")));
    EXPECT_EQ(file_bytes(at("DATA/KVSPELLS.TXT")), database);
    // With SPECIALT linked here, a partly written index would show up in this folder.
    EXPECT_EQ(files_below(at("DATA")), std::set<std::string>{"KVSPELLS.TXT"});
}

TEST_F(hostile, the_open_dialog_stays_inside_the_profile_folder) {
    write("KORVALEN/DUNE.KVP", "Dune\r\nE\r\n");
    // The target "." is KORVALEN itself, while "../.." seen from SUB is the installation folder,
    // one level above KORVALEN.
    fs::create_directory_symlink(".", at("KORVALEN/LOOP"));
    fs::create_directories(at("KORVALEN/SUB"));
    fs::create_directory_symlink("../..", at("KORVALEN/SUB/UP"));
    // The temporary directory may itself be reached through a link, and the program's folder is
    // compared as a resolved path.
    std::string root = fs::canonical(installation.root).string();
    // LOOP leads back to KORVALEN itself: no parent entry, nothing above it listed.
    memory_run r = run({ext_at(10, scan_f3), snap_at(50, "top"), key_at(60, key_enter), snap_at(150, "loop")});
    EXPECT_EQ(shot(r, "top").text(15, 4, 9), "<LOOP>");
    // The run was in this process, so the program's global still shows the folder the dialog ended
    // in.
    EXPECT_EQ(profile_folder.profile_dir, root + "/KORVALEN/");
    EXPECT_EQ(profile_folder.profile_dir_depth, 0);
    EXPECT_EQ(shot(r, "loop").text(15, 4, 9), "<LOOP>") << "the same folder again, without a parent entry";
    // The list puts folders before profiles: LOOP in row 15, SUB in row 16, DUNE in row 17.
    EXPECT_EQ(shot(r, "loop").text(17, 4, 7), "DUNE");
    // SUB/UP leads out of KORVALEN: it is not entered.
    r = run({ext_at(10, scan_f3), ext_at(60, scan_down), key_at(80, key_enter), ext_at(150, scan_down),
             key_at(160, key_enter), snap_at(250, "sub")});
    // Enter on UP has left the dialog in SUB, one level down, where the parent entry is offered.
    EXPECT_EQ(profile_folder.profile_dir, root + "/KORVALEN/SUB/");
    EXPECT_EQ(profile_folder.profile_dir_depth, 1);
    EXPECT_EQ(shot(r, "sub").text(15, 4, 7), "<..>");
    EXPECT_EQ(shot(r, "sub").text(16, 4, 7), "<UP>");
}

TEST_F(hostile, a_folder_that_cannot_be_listed_is_not_entered) {
    write("KORVALEN/DUNE.KVP", "Dune\r\nE\r\n");
    fs::create_directories(at("KORVALEN/LOCKED"));
    // Mode 0311 gives the owner write and search rights but no read right: the folder can be
    // passed through, yet its entries cannot be listed.
    chmod(at("KORVALEN/LOCKED").c_str(), 0311);
    std::string root = installation.root;
    int result = as_unprivileged_user(root, [&] {
        // <LOCKED> sorts before DUNE: Enter on it, then Esc, then Open again and the list is there.
        memory_run r = run_in(root, {ext_at(10, scan_f3), key_at(60, key_enter), snap_at(150, "again"),
                                     key_at(200, key_esc), ext_at(300, scan_f3), snap_at(400, "later")});
        // The globals must be read inside the check, because the run may have taken place in a
        // child process.
        bool ok = shot(r, "again").text(15, 4, 11) == "<LOCKED>" && shot(r, "later").text(16, 4, 7) == "DUNE" &&
                  profile_folder.profile_dir_depth == 0;
        if (!ok)
            fprintf(stderr, "again: %s\nlater: %s\n", shot(r, "again").text(15).c_str(),
                    shot(r, "later").text(16).c_str());
        return ok;
    });
    // Read permission comes back before the skip can leave the test; without it, an unprivileged
    // cleanup could not list the folder to remove it.
    chmod(at("KORVALEN/LOCKED").c_str(), 0755);
    if (result == unprivileged_skip) GTEST_SKIP() << "no unprivileged user";
    EXPECT_EQ(result, 0);
}

TEST_F(hostile, a_key_ends_the_wait_for_a_release_that_never_comes) {
    struct {
        const char* name;
        int column, row;
    } cases[] = {
        {"on the Info title", 5, 1},
        {"on the desktop", 40, 12},
        {"on a key bar label", 14, 25},
    };
    // One installation serves all three runs, since the script saves and prints nothing.
    for (const auto& c : cases) {
        // The first Esc ends the wait; the second closes what the click opened.
        std::vector<memory_event> s = {mouse_at(10, 1, c.column, c.row), key_at(200, key_esc), key_at(300, key_esc)};
        add_answer_probe(s, 400);
        memory_run r = run(s);
        EXPECT_TRUE(type_menu_open(shot(r, "answers"))) << c.name;
    }
}

}  // namespace
