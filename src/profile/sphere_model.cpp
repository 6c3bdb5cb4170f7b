// SPDX-License-Identifier: MIT
// The class profile, file_stem, the proposed file name, and the sphere access in its two forms,
// each made from the other.
#include "profile/sphere_model.h"

#include "domain/name_characters.h"
#include "platform/ascii.h"
#include "platform/platform.h"

// Holds the one class profile and converts its sphere access between levels and letters. Each
// conversion rebuilds its target from nothing, so whoever changes one form must run the conversion
// to the other before that one is read. The profile's name, cut to a file stem, also gives the
// proposed file name.
class_profile current_class;

void reset_class_profile() { current_class = class_profile(); }

std::string file_stem(const std::string& name) {
    std::string stem = name;
    for (char& ch : stem)
        if (ch == ' ') ch = '_';
    const size_t longest = dos_stem_length;
    if (stem.size() > longest) stem.resize(longest);
    // Only one underscore goes: "Templar of Tal" is cut to "Templar_" and becomes "Templar", but a
    // name with two spaces after "Ranger" still ends as "Ranger_".
    if (stem.size() == longest && stem[longest - 1] == '_') stem.resize(longest - 1);
    return stem;
}

std::string proposed_file_name() {
    std::string name = file_stem(accepted_name_characters(current_class.class_name));
    for (char& ch : name) ch = ascii_upper(ch);
    return name;
}

void sphere_code_from_flags() {
    current_class.sphere_code.clear();
    // Letters come out in sphere order, at most one per sphere, whatever order or repeats a loaded
    // code had.
    for (int sphere = 0; sphere < sphere_count; ++sphere) {
        if (current_class.sphere_flags[sphere] == sphere_access::none) continue;
        current_class.sphere_code += current_class.sphere_flags[sphere] == sphere_access::minor
                                         ? minor_sphere_letters[sphere]
                                         : major_sphere_letters[sphere];
    }
}

void sphere_flags_from_code() {
    for (sphere_access& flag : current_class.sphere_flags) flag = sphere_access::none;
    for (char letter : current_class.sphere_code) {
        for (int sphere = 0; sphere < sphere_count; ++sphere) {
            if (letter == minor_sphere_letters[sphere]) current_class.sphere_flags[sphere] = sphere_access::minor;
            else if (letter == major_sphere_letters[sphere]) current_class.sphere_flags[sphere] = sphere_access::major;
        }
    }
}

void take_loaded_profile(const std::string& name, const std::string& code) {
    current_class.class_name = name;
    current_class.sphere_code = code;
    // Set even when the name read is empty.
    current_class.class_unnamed = false;
    sphere_flags_from_code();
}
