// Class profiles on disk: two text lines, the class name and the sphere code.
#pragma once

#include <string>

// Asks for the file name in the Save dialog's field and writes the profile there. The full path
// of the profile written, or "" when none was.
std::string save_profile();
// Acts on picked_name: 0 a profile was read, 1 a directory entry moved the profile directory,
// -1 the file could not be opened (the message has been shown).
int load_profile();
