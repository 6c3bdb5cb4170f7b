// SPDX-License-Identifier: MIT
// Fuzz target: any profile, read from memory by the reader that reads the file, reads as two
// lines of at most 254 characters, without line ends.
#include "profile/profile_file_format.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = "before", code = "before";
    read_profile_bytes(std::string_view(reinterpret_cast<const char*>(data), size), name, code);
    for (const std::string& line : {name, code}) {
        if (line.size() > 254) abort();
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) abort();
        if (line.find('\x1a') != std::string::npos) abort();
    }
    return 0;
}
