// SPDX-License-Identifier: MIT
// load_profile: the ".KVP" files of the profile directory, and the walk through its folders,
// which owns the profile folder.
#include "app/profile_dialogs.h"

#include "platform/colours.h"
#include "platform/platform.h"
#include "profile/profile_file_format.h"
#include "profile/sphere_model.h"
#include "screen/error_line.h"

profile_folder_state profile_folder;

void reset_profile_folder() { profile_folder = profile_folder_state(); }

// The number of folders a real path lies below the real path of KORVALEN, or -1 where it lies
// elsewhere (above it, or beside it).
static int depth_below_root(const std::string& real) {
    std::string root = dos_real_path(profile_folder.profile_root);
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
    profile_folder.profile_dir = dos_drive_prefix() + dos_current_directory();
    if (profile_folder.profile_dir.empty() || profile_folder.profile_dir.back() != '/')
        profile_folder.profile_dir += "/";
    profile_folder.profile_dir_depth = depth;
}

static void enter_profile_folder(const std::string& name) {
    enter_real_folder(dos_real_path(profile_folder.profile_dir + name));
}

void start_in_folder_of(const std::string& real_file) {
    size_t cut = real_file.find_last_of('/');
    if (cut == std::string::npos) return;
    enter_real_folder(cut == 0 ? "/" : real_file.substr(0, cut));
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
