// SPDX-License-Identifier: MIT
// The characters a class name and a file name may hold: what the name fields take, what a
// proposed file name keeps, and what may stand in a path.
#pragma once

#include <string>

// The field's characters: letters, digits, space, apostrophe, hyphen, parentheses, underscore.
bool name_character_accepted(int key);
// The text with every character the field would not accept left out.
std::string accepted_name_characters(const std::string& text);
// Whether a name can stand in a path: not empty nor blanks alone, and the field's characters alone.
bool name_accepted(const std::string& name);
