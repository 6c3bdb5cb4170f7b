// SPDX-License-Identifier: MIT
// The class profile, file_stem, the proposed file name, and the sphere access in its two forms,
// each made from the other.
#include "profile/sphere_model.h"

#include "domain/name_characters.h"
#include "platform/ascii.h"
#include "platform/platform.h"

std::string class_name;
std::string sphere_code;
int sphere_flags[5];
bool class_unnamed;
bool sphere_window_pending;

void reset_class_profile() {
    class_name.clear();
    sphere_code.clear();
    for (int& flag : sphere_flags) flag = 0;
    class_unnamed = true;
    sphere_window_pending = true;
}

std::string file_stem(const std::string& name) {
    std::string stem = name;
    for (char& ch : stem)
        if (ch == ' ') ch = '_';
    const size_t longest = dos_stem_length;
    if (stem.size() > longest) stem.resize(longest);
    if (stem.size() == longest && stem[longest - 1] == '_') stem.resize(longest - 1);
    return stem;
}

std::string proposed_file_name() {
    std::string name = file_stem(accepted_name_characters(class_name));
    for (char& ch : name)
        ch = ascii_upper(ch);
    return name;
}

void sphere_code_from_flags() {
    sphere_code.clear();
    for (int sphere = 0; sphere < sphere_count; ++sphere) {
        if (sphere_flags[sphere] == access_none) continue;
        sphere_code +=
            sphere_flags[sphere] == access_minor ? minor_sphere_letters[sphere] : major_sphere_letters[sphere];
    }
}

void sphere_flags_from_code() {
    for (int& flag : sphere_flags) flag = access_none;
    for (char letter : sphere_code) {
        for (int sphere = 0; sphere < sphere_count; ++sphere) {
            if (letter == minor_sphere_letters[sphere]) sphere_flags[sphere] = access_minor;
            else if (letter == major_sphere_letters[sphere]) sphere_flags[sphere] = access_major;
        }
    }
}
