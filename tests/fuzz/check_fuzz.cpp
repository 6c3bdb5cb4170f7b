// SPDX-License-Identifier: MIT
// Fuzz target: any database, read from memory as the file is read, through the database check:
// nothing may crash or leak, every problem names a line and says something, and no read error is
// reported for bytes in memory. (The class listing is fuzzed with the index run in
// database_fuzz.cpp.)
#include "index/database_check.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// The input as the database fuzz target reads it: the first byte picks the sphere code's length
// (bits 0-2), the next bytes are the code; the rest is the database.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t code_length = data[0] % 8;
    if (1 + code_length > size) return 0;
    std::string_view database(reinterpret_cast<const char*>(data + 1 + code_length), size - 1 - code_length);
    database_check check = check_database_bytes(database);
    if (check.error) abort();
    for (const database_problem& problem : check.problems)
        if (problem.line < 1 || problem.message.empty()) abort();
    return 0;
}
