// save_profile and load_profile: the ".KVP" files of the profile directory.
#include "profile/profile_file.h"

#include "app/shell_state.h"
#include "platform/colours.h"
#include "platform/platform.h"
#include "profile/sphere_model.h"
#include "screen/error_line.h"
#include "screen/line_input.h"

static const int name_field_column = 11, name_field_row = 4;  // in the Save dialog
static const int name_limit = 7;                              // the name holds up to 8 characters
static const int line_limit = 254;                            // characters one read of a profile line takes at most

void save_profile() {
    line_input(colour_light_grey, colour_black, name_field_column, name_field_row, proposed_file_name(), name_limit);
    if (input_result == cancel_marker) return;
    // An empty name would make a file of the extension alone, which DOS cannot create either.
    int handle = input_result.empty() ? -1 : text_open_replace(profile_dir + input_result + ".KVP");
    if (handle < 0) {
        show_error(59, "Cannot open output file !");
        return;
    }
    text_write(handle, class_name + "\n");
    text_write(handle, sphere_code + "\n");
    // The profile takes its name only once all of it is on disk: a failed write keeps the old one.
    if (text_close(handle) != 0) show_error(59, "Cannot open output file !");
}

// Reads one line of a profile without its line end; a missing line reads as the empty text.
static std::string read_profile_line(int handle) {
    std::string line;
    if (text_read_line(handle, line, line_limit) != 0) return "";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

int load_profile() {
    size_t open = picked_name.find('<');
    if (open != std::string::npos) {
        size_t close = picked_name.find('>', open);
        std::string name =
            picked_name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        // A directory that cannot be entered leaves the profile directory where it was.
        if (dos_change_directory(name) != 0) return 1;
        profile_dir = drive_prefix + dos_current_directory();
        if (profile_dir.empty() || profile_dir.back() != '/') profile_dir += "/";
        profile_dir_depth += name.find('.') != std::string::npos ? -1 : 1;
        return 1;
    }
    int handle = text_open_read(picked_name);
    if (handle < 0) {
        show_error(56, "Cannot open input file !");
        return -1;
    }
    class_name = read_profile_line(handle);
    sphere_code = read_profile_line(handle);
    class_unnamed = 0;
    for (int& flag : sphere_flags) flag = 0;
    text_close(handle);
    return 0;
}
