// SPDX-License-Identifier: MIT
// The name characters, one test for every place that takes or checks a name.
#include "domain/name_characters.h"

bool name_character_accepted(int key) {
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) return true;
    return key == ' ' || key == '\'' || key == '-' || key == '(' || key == ')' || key == '_';
}

std::string accepted_name_characters(const std::string& text) {
    std::string kept;
    for (char ch : text)
        if (name_character_accepted(static_cast<unsigned char>(ch))) kept += ch;
    return kept;
}

bool name_accepted(const std::string& name) {
    // Blanks alone are no name: DOS drops a name's trailing blanks, and of these nothing is left.
    if (name.find_first_not_of(' ') == std::string::npos) return false;
    for (char ch : name)
        if (!name_character_accepted(static_cast<unsigned char>(ch))) return false;
    return true;
}
