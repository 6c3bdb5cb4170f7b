// SPDX-License-Identifier: MIT
// save_profile and load_profile: the ".KVP" files of the profile directory, and the walk through
// its folders, which owns the profile folder.
#include "profile/profile_file.h"

#include "platform/colours.h"
#include "platform/platform.h"
#include "profile/profile_format.h"
#include "profile/sphere_model.h"
#include "screen/error_line.h"
#include "screen/line_input.h"

std::string profile_dir;
std::string profile_root;
int profile_dir_depth;

void reset_profile_folder() {
    profile_dir.clear();
    profile_root.clear();
    profile_dir_depth = 0;
}

saved_profile save_profile() {
    saved_profile saved;
    saved.name_field = line_input(colour_light_grey, colour_black, save_name_column, save_name_row,
                                  proposed_file_name(), file_name_limit);
    if (!saved.name_field.text) return saved;
    const std::string& name = *saved.name_field.text;
    if (name.empty()) class_unnamed = true;
    // An empty name would make a file of the extension alone, which DOS cannot create either; a
    // name of other characters than the field's could lead out of the folder.
    // The profile takes its name only once all of it is on disk: a failed write keeps the old one.
    std::string path = profile_dir + name + ".KVP";
    if (!name_accepted(name) || write_profile_file(path, class_name, sphere_code) != 0) {
        show_error(open_error_blanks, "Cannot open output file !");
        return saved;
    }
    saved.path = dos_resolve_path(path);
    return saved;
}

// The number of folders a real path lies below the real path of KORVALEN, or -1 where it lies
// elsewhere (above it, or beside it).
static int depth_below_root(const std::string& real) {
    std::string root = dos_real_path(profile_root);
    if (root.empty()) return -1;
    if (real == root) return 0;
    std::string prefix = root == "/" ? root : root + "/";
    if (real.compare(0, prefix.size(), prefix) != 0) return -1;
    int depth = 1;
    for (size_t i = prefix.size(); i < real.size(); ++i)
        if (real[i] == '/') ++depth;
    return depth;
}

// Moves the profile folder into a folder of the list, or its parent. The walk never leaves
// KORVALEN (a link inside it may lead anywhere: its real path decides) and never enters a
// folder it could not list. A folder it does not enter leaves everything as it was.
static void enter_real_folder(const std::string& real) {
    int depth = real.empty() ? -1 : depth_below_root(real);
    if (depth < 0 || !dos_folder_listable(real) || dos_change_directory(real) != 0) return;
    profile_dir = dos_drive_prefix() + dos_current_directory();
    if (profile_dir.empty() || profile_dir.back() != '/') profile_dir += "/";
    profile_dir_depth = depth;
}

static void enter_profile_folder(const std::string& name) { enter_real_folder(dos_real_path(profile_dir + name)); }

void start_in_folder_of(const std::string& real_file) {
    size_t cut = real_file.find_last_of('/');
    if (cut == std::string::npos) return;
    enter_real_folder(cut == 0 ? "/" : real_file.substr(0, cut));
}

void take_loaded_profile(const std::string& name, const std::string& code) {
    class_name = name;
    sphere_code = code;
    class_unnamed = false;
    for (int& flag : sphere_flags) flag = 0;
}

load_result load_profile(const std::string& picked) {
    // Only a leading "<" marks a folder: a profile may have one in its name ("x<y>.KVP").
    size_t open = picked.empty() || picked[0] != '<' ? std::string::npos : 0;
    if (open != std::string::npos) {
        size_t close = picked.find('>', open);
        std::string name = picked.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        enter_profile_folder(name);
        return load_result::folder_entered;
    }
    std::string name, code;
    if (read_profile_file(picked, name, code) != 0) {
        show_error(input_file_error_blanks, "Cannot open input file !");
        return load_result::unreadable;
    }
    take_loaded_profile(name, code);
    return load_result::profile_read;
}
